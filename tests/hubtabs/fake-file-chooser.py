#!/usr/bin/python3
"""A stand-in desktop portal with a FileChooser, for tests on a private session bus.

It answers SaveFile and OpenFile as a person at the panel would, from files in the folder given
as its one argument:
  - "cancel" exists: the panel is cancelled (response 1), and the file is removed;
  - "hold" exists: the panel stays open and never answers, and the file is removed;
  - otherwise SaveFile chooses <folder>/saved/<the proposed name>, and OpenFile the path written
    in "open-choice".
Every request is appended to "requests.jsonl" (method, title and the options the test checks).
It prints "ready" once it owns org.freedesktop.portal.Desktop.
"""
import json
import os
import sys

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

PORTAL = "org.freedesktop.portal.Desktop"
PATH = "/org/freedesktop/portal/desktop"
CHOOSER = "org.freedesktop.portal.FileChooser"
REQUEST = "org.freedesktop.portal.Request"

folder = sys.argv[1]
requests = 0
# Answers waiting for their caller to listen, by request path.
waiting = {}


def watch_subscriptions(address):
    """Sends each waiting answer once its caller has asked the bus for the request's signals.

    The caller subscribes only after it has the request's path from the method's reply, so the
    answer waits for that subscription, seen by a monitor of the bus's AddMatch calls.
    """
    monitor = dbus.bus.BusConnection(address)

    def seen(connection, message):
        if message.get_member() != "AddMatch":
            return
        rule = str(message.get_args_list()[0])
        for path in list(waiting):
            if "'%s'" % path in rule:
                GLib.idle_add(waiting.pop(path))

    monitor.add_message_filter(seen)
    monitor.call_blocking("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus.Monitoring",
                          "BecomeMonitor", "asu",
                          (["type='method_call',interface='org.freedesktop.DBus',member='AddMatch'"], dbus.UInt32(0)))
    return monitor


class Request(dbus.service.Object):
    @dbus.service.signal(REQUEST, signature="ua{sv}")
    def Response(self, response, results):
        pass

    @dbus.service.method(REQUEST, in_signature="", out_signature="")
    def Close(self):
        pass


def text(value):
    """A byte-array option ("current_folder") or a string, as text."""
    if isinstance(value, dbus.Array):
        return bytes(value).rstrip(b"\0").decode()
    return str(value)


class Chooser(dbus.service.Object):
    def answer(self, method, sender, title, options):
        global requests
        requests += 1
        token = str(options.get("handle_token", "request%d" % requests))
        caller = sender[1:].replace(".", "_")
        path = "%s/request/%s/%s" % (PATH, caller, token)
        request = Request(self.connection, path)
        logged = {"method": method, "title": str(title)}
        for key in ("current_name", "current_folder", "current_file"):
            if key in options:
                logged[key] = text(options[key])
        logged["filters"] = [[str(f[0]), [[int(p[0]), str(p[1])] for p in f[1]]] for f in options.get("filters", [])]
        with open(os.path.join(folder, "requests.jsonl"), "a") as log:
            log.write(json.dumps(logged) + "\n")

        hold = os.path.join(folder, "hold")
        if os.path.exists(hold):
            os.remove(hold)
            return dbus.ObjectPath(path)
        cancel = os.path.join(folder, "cancel")
        if os.path.exists(cancel):
            os.remove(cancel)
            response, results = 1, {}
        else:
            if method == "SaveFile":
                chosen = os.path.join(folder, "saved", str(options.get("current_name", "unnamed")))
            else:
                with open(os.path.join(folder, "open-choice")) as f:
                    chosen = f.read().strip()
            uri = GLib.filename_to_uri(chosen, None)
            response, results = 0, {"uris": dbus.Array([uri], signature="s")}
        def send():
            request.Response(dbus.UInt32(response), dbus.Dictionary(results, signature="sv"))
            return False

        waiting[path] = send
        return dbus.ObjectPath(path)

    @dbus.service.method(CHOOSER, in_signature="ssa{sv}", out_signature="o", sender_keyword="sender")
    def OpenFile(self, parent, title, options, sender=None):
        return self.answer("OpenFile", sender, title, options)

    @dbus.service.method(CHOOSER, in_signature="ssa{sv}", out_signature="o", sender_keyword="sender")
    def SaveFile(self, parent, title, options, sender=None):
        return self.answer("SaveFile", sender, title, options)

    @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature="ss", out_signature="v")
    def Get(self, interface, name):
        if interface == CHOOSER and name == "version":
            return dbus.UInt32(3)
        raise dbus.exceptions.DBusException("No such property.", name="org.freedesktop.DBus.Error.UnknownProperty")

    @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature="s", out_signature="a{sv}")
    def GetAll(self, interface):
        return {"version": dbus.UInt32(3)} if interface == CHOOSER else {}


def main():
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    monitor = watch_subscriptions(os.environ["DBUS_SESSION_BUS_ADDRESS"])
    os.makedirs(os.path.join(folder, "saved"), exist_ok=True)
    chooser = Chooser(bus, PATH)
    name = dbus.service.BusName(PORTAL, bus)  # held while the loop runs
    print("ready", flush=True)
    GLib.MainLoop().run()
    del chooser, name, monitor


if __name__ == "__main__":
    main()

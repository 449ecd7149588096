#pragma once

// The kinds of card the SD card page meets, made from the provisioning fixtures (copied to a
// scratch folder that stands for the mounted boot volume) and a few edits.

#include "../provisioning/cardfolder.h"
#include "provisioning/sdprovisioner.h"

#include <functional>

inline const QString kPreparedCardID = QStringLiteral("11111111-2222-4333-8444-555555555555");

// "lite", "imager" (64-bit), "32-bit", "32-bit, no account", "no account", "booted before",
// "bitness unknown", "desktop", "prepared" (id kPreparedCardID), "user name with a space" (the
// 64-bit Imager card naming its account "Ana Smith").
inline CardFolder makeCard(const QString &kind)
{
    auto edited = [](const QString &fixture, const std::function<void(CardFolder &)> &edit) {
        CardFolder card = CardFolder::fromFixture(fixture);
        edit(card);
        return card;
    };
    auto withoutFirstBoot = [](CardFolder &card) {
        card.write("cmdline.txt", QString::fromUtf8(card.read("cmdline.txt"))
                                      .remove(QStringLiteral(" init=/usr/lib/raspberrypi-sys-mods/firstboot"))
                                      .toUtf8());
    };
    if (kind == "lite")
        return CardFolder::fromFixture("bookworm-lite");
    if (kind == "imager")
        return edited("imager-bullseye", [](CardFolder &c) { c.write("config.txt", c.read("config.txt") + "arm_64bit=1\n"); });
    if (kind == "user name with a space")
        return edited("imager-bullseye", [](CardFolder &c) {
            c.write("config.txt", c.read("config.txt") + "arm_64bit=1\n");
            c.write("firstrun.sh", QString::fromUtf8(c.read("firstrun.sh")).replace("anna", "Ana Smith").toUtf8());
        });
    if (kind == "32-bit")
        return CardFolder::fromFixture("imager-bullseye");
    if (kind == "32-bit, no account")
        return edited("bookworm-lite", [](CardFolder &c) {
            QFile::remove(c.file("userconf.txt"));
            c.write("config.txt", QString::fromUtf8(c.read("config.txt")).replace("arm_64bit=1", "arm_64bit=0").toUtf8());
        });
    if (kind == "no account")
        return edited("bookworm-lite", [](CardFolder &c) { QFile::remove(c.file("userconf.txt")); });
    if (kind == "booted before")
        return edited("bookworm-lite", [&](CardFolder &c) {
            QFile::remove(c.file("userconf.txt"));
            withoutFirstBoot(c);
        });
    if (kind == "bitness unknown")
        return edited("bookworm-lite", [](CardFolder &c) {
            QFile::remove(c.file("kernel8.img"));
            c.write("config.txt", QString::fromUtf8(c.read("config.txt")).remove("arm_64bit=1").toUtf8());
        });
    if (kind == "desktop") // a plain 64-bit line: the fixture's trailing comment reads as 32-bit
        return edited("bullseye-desktop", [](CardFolder &c) {
            c.write("config.txt", QString::fromUtf8(c.read("config.txt"))
                                      .replace("arm_64bit = 1 # 64-bit kernel", "arm_64bit=1")
                                      .toUtf8());
        });
    if (kind == "prepared")
        return edited("bookworm-lite", [](CardFolder &c) {
            SDProvisioner::Options options;
            options.installID = kPreparedCardID;
            options.installerSHA256 = QString(64, QLatin1Char('b'));
            SDProvisioner::provision(c.volume(), options);
        });
    qFatal("unknown card kind %s", qPrintable(kind));
}


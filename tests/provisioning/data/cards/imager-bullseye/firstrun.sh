#!/bin/bash

set +e

CURRENT_HOSTNAME=`cat /etc/hostname | tr -d " \t\n\r"`
if [ -f /usr/lib/raspberrypi-sys-mods/imager_custom ]; then
   /usr/lib/raspberrypi-sys-mods/imager_custom set_hostname 'kitchen-pi'
else
   echo kitchen-pi >/etc/hostname
   sed -i "s/127.0.1.1.*$CURRENT_HOSTNAME/127.0.1.1\tkitchen-pi/g" /etc/hosts
fi
FIRSTUSER=`getent passwd 1000 | cut -d: -f1`
FIRSTUSERHOME=`getent passwd 1000 | cut -d: -f6`
if [ -f /usr/lib/raspberrypi-sys-mods/imager_custom ]; then
   /usr/lib/raspberrypi-sys-mods/imager_custom enable_ssh
else
   systemctl enable ssh
fi
if [ -f /usr/lib/userconf-pi/userconf ]; then
   /usr/lib/userconf-pi/userconf 'anna' '$5$5ngB8wXq1f$Zq0v9oJ0CqXk7e3iYk1s9I8m1nV2gX0aFzvY0wQJ3uB'
else
   echo "$FIRSTUSER:"'$5$5ngB8wXq1f$Zq0v9oJ0CqXk7e3iYk1s9I8m1nV2gX0aFzvY0wQJ3uB' | chpasswd -e
   if [ "$FIRSTUSER" != "anna" ]; then
      usermod -l "anna" "$FIRSTUSER"
      usermod -m -d "/home/anna" "anna"
      groupmod -n "anna" "$FIRSTUSER"
   fi
fi
if [ -f /usr/lib/raspberrypi-sys-mods/imager_custom ]; then
   /usr/lib/raspberrypi-sys-mods/imager_custom set_wlan 'Home Net' 'a3f0c6d2e9b87c41d5f2a6b3c8e9d0f1a2b3c4d5e6f708192a3b4c5d6e7f8091' 'GB'
else
cat >/etc/wpa_supplicant/wpa_supplicant.conf <<'WPAEOF'
country=GB
ctrl_interface=DIR=/var/run/wpa_supplicant GROUP=netdev
ap_scan=1

update_config=1
network={
	ssid="Home Net"
	psk=a3f0c6d2e9b87c41d5f2a6b3c8e9d0f1a2b3c4d5e6f708192a3b4c5d6e7f8091
}

WPAEOF
   chmod 600 /etc/wpa_supplicant/wpa_supplicant.conf
   rfkill unblock wifi
   for filename in /var/lib/systemd/rfkill/*:wlan ; do
       echo 0 > $filename
   done
fi
rm -f /boot/firstrun.sh
sed -i 's| systemd.run.*||g' /boot/cmdline.txt
exit 0

// The first-boot script: stage one runs once from the kernel command line,
// stage two is the install unit that runs at each boot until the hub installer
// succeeded.
#include "provisioning/sdprovisioner.h"

#include "install/installerdigest.h"
#include "install/sshinstaller.h"
#include "provisioning/sdcardtext.h"

#include <QCryptographicHash>
#include <QPasswordDigestor>
#include <QRegularExpression>

namespace SDProvisioner {

namespace {

// Used both for the installer's address and for the --branch argument it is run with, so the
// downloaded script and what it is told to install come from the same branch.
const QString kBranch = QStringLiteral("main");

// An absent value and a blank one both come back empty. The format checks in the callers refuse an
// empty string, so either way the section is left out.
QString trimmedValue(const std::optional<QString> &value)
{
    return value ? value->trimmed() : QString();
}

// There is no overlap with passphrases: those end at 63 bytes, so 64 hex digits can only be a
// ready-made key.
bool isHexKey(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral("^[0-9A-Fa-f]{64}$"));
    return pattern.match(text).hasMatch();
}

// Letters and digits only, upper-cased; "US" otherwise. It lands unquoted in
// wpa_supplicant.conf.
QString countryCode(const QString &country)
{
    // The pattern is tested after upper-casing, so "de" passes as "DE", while "d-e" or an empty
    // string falls back to "US".
    static const QRegularExpression pattern(QStringLiteral("^[A-Z0-9]{1,8}$"));
    const QString upper = country.toUpper();
    return pattern.match(upper).hasMatch() ? upper : QStringLiteral("US");
}

// The network name as NetworkManager's byte list: "72;105;".
QString byteList(const QString &ssid)
{
    QString out;
    const QByteArray bytes = ssid.toUtf8();
    // The cast to uchar keeps bytes above 127 positive where char is signed: "é" is the UTF-8 pair
    // C3 A9 and must become "195;169;".
    for (const char byte : bytes)
        out += QString::number(static_cast<uchar>(byte)) + QLatin1Char(';');
    return out;
}

// A YAML double-quoted scalar. Backslash and quote are escaped, and so is every
// character a YAML reader would take as a line break or refuse as non-printable.
QString yamlQuoted(const QString &text)
{
    QString out = QStringLiteral("\"");
    // Working on code points rather than UTF-16 units keeps a valid surrogate pair together, so
    // only a lone surrogate reaches the escaping branch.
    const QList<uint> codePoints = text.toUcs4();
    for (const uint c : codePoints) {
        if (c == '\\' || c == '"') {
            out += QLatin1Char('\\') + QChar(c);
        } else if (c < 0x20 || c == 0x7F || (c >= 0x80 && c <= 0x9F) || c == 0x2028 || c == 0x2029
                   || (c >= 0xD800 && c <= 0xDFFF) || c == 0xFFFE || c == 0xFFFF || c == 0xFEFF) {
            out += QStringLiteral("\\u%1").arg(c, 4, 16, QLatin1Char('0'));
        } else {
            out += QString::fromUcs4(reinterpret_cast<const char32_t *>(&c), 1);
        }
    }
    return out + QLatin1Char('"');
}

// The line ends with its own newline but has no indentation, so callers inside a shell "if" put
// the two spaces in front themselves.
QString echoLine(const QString &text)
{
    return QStringLiteral("echo ") + SSHInstaller::shellQuote(text) + QLatin1Char('\n');
}

// Each way stage two can fail ends with this same line: no network, failed download, wrong digest,
// failed installer.
const QString kFailedLine = QStringLiteral("=== Vantory install failed; it runs again on the next boot ===");

} // namespace

// The length limits count UTF-8 bytes, not characters: four "ä" are 8 bytes and pass. Because the
// network name is the salt, a key is valid for that one name only, and the 32 derived bytes give
// the 64 digits.
std::optional<QString> wpaPSK(const QString &ssid, const QString &passphrase)
{
    const QByteArray password = passphrase.toUtf8();
    if (password.size() < 8 || password.size() > 63)
        return std::nullopt;
    const QByteArray key = QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha1, password, ssid.toUtf8(), 4096, 32);
    if (key.size() != 32)
        return std::nullopt;
    return QString::fromLatin1(key.toHex());
}

std::optional<QString> wifiKey(const QString &ssid, const QString &password)
{
    // This test has to come first, since wpaPSK() would refuse 64 bytes as too long. The network
    // name plays no part in this case.
    if (isHexKey(password))
        return password.toLower();
    return wpaPSK(ssid, password);
}

QString cardIDSection(const Options &options)
{
    const QString id = trimmedValue(options.installID);
    if (!isCanonicalUUID(id))
        return {};
    // The id is written with mode 0644, so any account on the Pi can read it. firstBootScript()
    // places this section before firstrun.sh and the network setup, so the id is recorded even if
    // those fail.
    return QStringLiteral("\n")
        + echoLine(QStringLiteral("--- recording which card prepared this Pi"))
        + QStringLiteral("VANTORY_CARD_ID=") + SSHInstaller::shellQuote(id) + QLatin1Char('\n')
        + QStringLiteral("mkdir -p /var/lib/vantory\n"
                         "printf '%s\\n' \"$VANTORY_CARD_ID\" > /var/lib/vantory/corvel-card-id\n"
                         "chmod 0644 /var/lib/vantory/corvel-card-id\n");
}

QString authorizedKeySection(const Options &options)
{
    const QString key = trimmedValue(options.authorizedKey);
    if (!isPublicKeyLine(key))
        return {};
    const QString quoted = SSHInstaller::shellQuote(key);
    // The account is looked up by uid 1000, so its name need not be known here. grep -F compares
    // the key literally, so a key already present is not appended again. The sudoers rule is first
    // written under a name containing a dot, which sudo skips in that folder, and is renamed only
    // once visudo accepts it; a broken rule in force could stop sudo from working. Both %1 marks
    // receive the same quoted key.
    return QStringLiteral("\n")
        + echoLine(QStringLiteral("--- authorising Vantory Corvel's SSH key"))
        + QStringLiteral(
              "FIRST_USER=$(getent passwd 1000 | cut -d: -f1)\n"
              "FIRST_HOME=$(getent passwd 1000 | cut -d: -f6)\n"
              "if [ -z \"$FIRST_USER\" ] || [ -z \"$FIRST_HOME\" ]; then\n"
              "  echo 'no user account yet — skipping the SSH key'\n"
              "else\n"
              "  install -d -m 700 -o \"$FIRST_USER\" -g \"$FIRST_USER\" \"$FIRST_HOME/.ssh\"\n"
              "  touch \"$FIRST_HOME/.ssh/authorized_keys\"\n"
              "  if ! grep -qF -- %1 \"$FIRST_HOME/.ssh/authorized_keys\"; then\n"
              "    printf '%s\\n' %1 >> \"$FIRST_HOME/.ssh/authorized_keys\"\n"
              "  fi\n"
              "  chown \"$FIRST_USER:$FIRST_USER\" \"$FIRST_HOME/.ssh/authorized_keys\"\n"
              "  chmod 600 \"$FIRST_HOME/.ssh/authorized_keys\"\n"
              "  echo \"authorised for $FIRST_USER\"\n"
              "  if [ -d /etc/sudoers.d ]; then\n"
              "    PENDING=/etc/sudoers.d/.010-vantory-nopasswd.pending\n"
              "    printf '%s ALL=(ALL) NOPASSWD: ALL\\n' \"$FIRST_USER\" > \"$PENDING\"\n"
              "    chmod 0440 \"$PENDING\"\n"
              "    if visudo -cf \"$PENDING\" >/dev/null 2>&1; then\n"
              "      mv \"$PENDING\" /etc/sudoers.d/010-vantory-nopasswd\n"
              "      echo \"$FIRST_USER can now install without a password\"\n"
              "    else\n"
              "      rm -f \"$PENDING\"\n"
              "      echo 'sudoers rule failed its own syntax check — skipped'\n"
              "    fi\n"
              "  fi\n"
              "fi\n")
              .arg(quoted);
}

// Writes the same network for NetworkManager, wpa_supplicant and netplan, each only where its
// folder exists, so the image's network system need not be known in advance. An unusable name or
// password gives no section at all.
QString wifiSection(const Options &options)
{
    // Unlike the card id and the SSH key, the name is not trimmed, because spaces can be part of a
    // network name.
    const QString ssid = options.wifiSSID.value_or(QString());
    if (ssid.isEmpty() || !SDCardText::isNewlineFree(ssid))
        return {};
    // No password: an open network, joined without key management.
    const QString password = options.wifiPassword.value_or(QString());
    const bool open = password.isEmpty();
    const std::optional<QString> key = open ? std::nullopt : wifiKey(ssid, password);
    // A password that yields no key must stop here; going on would present a protected network as
    // an open one. Past this point the key is set whenever the network is not open, which the
    // dereferences below rely on.
    if (!open && !key)
        return {};
    const QString country = countryCode(options.wifiCountry);
    // wpa_supplicant reads an unquoted ssid as hex, so "Hi" is written as 4869 and no character of
    // the name needs escaping.
    const QString ssidHex = QString::fromLatin1(ssid.toUtf8().toHex());
    const QString nmSecurity =
        open ? QString() : QStringLiteral("[wifi-security]\nkey-mgmt=wpa-psk\npsk=") + *key + QStringLiteral("\n\n");
    // The key stands without quotes because wpa_supplicant takes a quoted psk as a passphrase and
    // would derive a key from it again.
    const QString wpaSecurity = open ? QStringLiteral("\tkey_mgmt=NONE\n") : QStringLiteral("\tpsk=") + *key + u'\n';
    // The text continues a line that is already indented by eight spaces, so the password line
    // carries ten to sit beneath the network name. An open network still needs a value, hence the
    // empty map.
    const QString accessPoint = open ? yamlQuoted(ssid) + QStringLiteral(": {}\n")
                                     : yamlQuoted(ssid) + QStringLiteral(":\n          password: \"") + *key
            + QStringLiteral("\"\n");

    // The quoted heredoc delimiters in the three blocks below stop the shell from expanding
    // anything in the values, such as a "$" in a network name. The chmod after each block is
    // needed because umask does not change the mode of a file that already exists.
    QString s = QStringLiteral("\n") + echoLine(QStringLiteral("--- configuring Wi-Fi"));
    // Written under umask 077: the files hold the network key.
    s += QStringLiteral(
             "if [ -d /etc/NetworkManager/system-connections ]; then\n"
             "  (umask 077; cat > /etc/NetworkManager/system-connections/vantory.nmconnection <<'VANTORY_NM'\n"
             "[connection]\n"
             "id=vantory\n"
             "type=wifi\n"
             "interface-name=wlan0\n"
             "autoconnect=true\n"
             "\n"
             "[wifi]\n"
             "mode=infrastructure\n"
             "ssid=%1\n"
             "\n"
             "%2"
             "[ipv4]\n"
             "method=auto\n"
             "\n"
             "[ipv6]\n"
             "addr-gen-mode=default\n"
             "method=auto\n"
             "VANTORY_NM\n"
             "  )\n"
             "  chmod 600 /etc/NetworkManager/system-connections/vantory.nmconnection\n"
             "fi\n")
             .arg(byteList(ssid), nmSecurity);
    s += QStringLiteral(
             "if [ -d /etc/wpa_supplicant ]; then\n"
             "  (umask 077; cat > /etc/wpa_supplicant/wpa_supplicant.conf <<'VANTORY_WPA'\n"
             "country=%1\n"
             "ctrl_interface=DIR=/var/run/wpa_supplicant GROUP=netdev\n"
             "update_config=1\n"
             "\n"
             "network={\n"
             "\tssid=%2\n"
             "%3"
             "}\n"
             "VANTORY_WPA\n"
             "  )\n"
             "  chmod 600 /etc/wpa_supplicant/wpa_supplicant.conf\n"
             "fi\n")
             .arg(country, ssidHex, wpaSecurity);
    // Netplan merges its files in name order, so the 99 prefix lets these settings win over
    // earlier files. "optional" keeps the boot from waiting for wlan0.
    s += QStringLiteral(
             "if [ -d /etc/netplan ]; then\n"
             "  (umask 077; cat > /etc/netplan/99-vantory-wifi.yaml <<'VANTORY_NETPLAN'\n"
             "network:\n"
             "  version: 2\n"
             "  wifis:\n"
             "    wlan0:\n"
             "      dhcp4: true\n"
             "      optional: true\n"
             "      access-points:\n"
             "        %1"
             "VANTORY_NETPLAN\n"
             "  )\n"
             "  chmod 600 /etc/netplan/99-vantory-wifi.yaml\n"
             "  if command -v netplan >/dev/null 2>&1; then\n"
             "    netplan generate || true\n"
             "  fi\n"
             "fi\n")
             .arg(accessPoint);
    // The last line has no newline of its own. The next piece in firstBootScript() starts with
    // one; without it the two commands would run together.
    s += QStringLiteral(
             "if command -v raspi-config >/dev/null 2>&1; then\n"
             "  raspi-config nonint do_wifi_country %1 || true\n"
             "fi\n"
             "rfkill unblock wifi 2>/dev/null || true")
             .arg(SSHInstaller::shellQuote(country));
    return s;
}

QString installStepScript(const Options &options)
{
    const QString webURL = SSHInstaller::shellQuote(options.hosting.webURL.toString(QUrl::FullyEncoded));
    const QString installerURL = SSHInstaller::shellQuote(options.hosting.installerURL(kBranch).toString(QUrl::FullyEncoded));
    // sha256sum prints lower-case digits and the script compares plain text, so a digest given in
    // upper case would otherwise never match.
    const QString digest = SSHInstaller::shellQuote(options.installerSHA256.value_or(QString()).toLower());
    // With the default options the wait lasts at most about 60 × (5 + 5) = 600 seconds, since the
    // pause also follows the last failed attempt. All four values go in through one arg() call, so
    // percent signs in the encoded address are not taken for further placeholders.
    QString s = QStringLiteral(
        "#!/bin/sh\n"
        "# The Vantory hub install, run by vantory-install.service at each boot\n"
        "# until the hub installer has succeeded once. It downloads the installer\n"
        "# first and runs it second: a pipe from curl into a shell would report the\n"
        "# shell's status, so a refused download would count as a finished install.\n"
        "set -u\n"
        "exec >>/var/log/vantory-firstboot.log 2>&1\n"
        "echo \"=== Vantory install: $(date -u) ===\"\n"
        "echo '@@STEP:network@@'\n"
        "ONLINE=0\n"
        "ATTEMPT=0\n"
        "while [ \"$ATTEMPT\" -lt %1 ]; do\n"
        "  ATTEMPT=$((ATTEMPT + 1))\n"
        "  if curl -fsI --proto '=https' --max-time %2 %3 >/dev/null 2>&1; then\n"
        "    ONLINE=1\n"
        "    break\n"
        "  fi\n"
        "  sleep %4\n"
        "done\n")
        .arg(QString::number(options.networkAttempts), QString::number(options.networkCheckSeconds), webURL,
             QString::number(options.networkPauseSeconds));
    // Leaving with status 0 ends the unit normally. It stays enabled and the "installed" marker is
    // not created, which is what makes the next boot try again.
    s += QStringLiteral("if [ \"$ONLINE\" -ne 1 ]; then\n  ")
        + echoLine(QStringLiteral(
              "@@ERROR:This Pi is running, but it can't reach the internet, so the hub couldn't be downloaded. Check the "
              "Wi-Fi name and password, or plug in a network cable — the install runs again by itself the next time the "
              "Pi restarts.@@"))
        + QStringLiteral("  ") + echoLine(kFailedLine) + QStringLiteral("  exit 0\nfi\n");
    s += echoLine(QStringLiteral("@@STEP:installer@@"));
    // curl's status is saved at once because the next command would overwrite $?. The size test
    // also catches a download that succeeded but left an empty file. The %s in the message is
    // filled by the shell's printf when the script runs, not by arg().
    s += QStringLiteral(
             "INSTALLER=/run/vantory-install-step.sh\n"
             "rm -f \"$INSTALLER\"\n"
             "curl -fsSL --proto '=https' -o \"$INSTALLER\" %1\n"
             "CURL_STATUS=$?\n"
             "if [ \"$CURL_STATUS\" -ne 0 ] || [ ! -s \"$INSTALLER\" ]; then\n"
             "  printf %2 \"$CURL_STATUS\"\n  ")
             .arg(installerURL,
                  SSHInstaller::shellQuote(QStringLiteral(
                      "@@ERROR:Couldn't download the Vantory installer (curl exit %s). Exit 22 means the server refused "
                      "it — usually because the vantory-hub repository isn't publicly readable, or the branch doesn't "
                      "exist. The Pi is fine and online; it tries again by itself the next time it restarts.@@\\n")))
        + echoLine(kFailedLine) + QStringLiteral("  rm -f \"$INSTALLER\"\n  exit 0\nfi\n");
    // The comparison comes before the file is ever run, and a mismatch deletes it. The unit stays
    // enabled here too, so the next boot downloads and compares again.
    s += QStringLiteral(
             "EXPECTED=%1\n"
             "ACTUAL=$(sha256sum \"$INSTALLER\" | cut -d' ' -f1)\n"
             "if [ \"$ACTUAL\" != \"$EXPECTED\" ]; then\n"
             "  rm -f \"$INSTALLER\"\n  ")
             .arg(digest)
        + echoLine(QStringLiteral(
              "@@ERROR:The downloaded Vantory installer isn't the one Corvel checked when it prepared this card, so it "
              "wasn't run. The vantory-hub repository has probably changed since: prepare the card again with Corvel, or "
              "set the hub up over the network. The Pi is fine and online.@@"))
        + QStringLiteral("  ") + echoLine(kFailedLine) + QStringLiteral("  exit 0\nfi\n");
    // Only a zero exit status from the installer creates the marker. The unit's
    // ConditionPathExists line tests that marker, so a finished install is not repeated even if
    // the disable command fails.
    s += QStringLiteral(
             "if bash \"$INSTALLER\" --branch %1; then\n"
             "  mkdir -p /var/lib/vantory\n"
             "  touch /var/lib/vantory/installed\n"
             "  systemctl disable vantory-install.service\n"
             "  echo '=== Vantory install finished ==='\n"
             "else\n  ")
             .arg(SSHInstaller::shellQuote(kBranch))
        + echoLine(kFailedLine) + QStringLiteral("fi\nrm -f \"$INSTALLER\"\nexit 0\n");
    return s;
}

QString firstBootScript(const Options &options)
{
    // The boot folder comes from the script's own path, so both possible mount points work. The
    // sed command cuts from " systemd.run=" to the end of the line: "quiet systemd.run=/boot/x.sh
    // more" becomes "quiet". Kernel options that must survive therefore have to stand before the
    // hook.
    QString s = QStringLiteral(
        "#!/bin/sh\n"
        "# Vantory Corvel's first-boot script. systemd runs it once, from the kernel\n"
        "# command line. It unhooks itself first, so whatever fails later the card\n"
        "# boots normally next time. No set -e: a failing step must not stop the rest.\n"
        "set -u\n"
        "LOG=/var/log/vantory-firstboot.log\n"
        "exec >>\"$LOG\" 2>&1\n"
        "echo \"=== Vantory first boot: $(date -u) ===\"\n"
        "BOOT_DIR=$(dirname \"$0\")\n"
        "sed -i 's| systemd.run=.*$||' \"$BOOT_DIR/cmdline.txt\" 2>/dev/null || true\n");
    s += cardIDSection(options);
    // firstrun.sh runs in its own shell, so an "exit" in it cannot end this script.
    s += QStringLiteral(
        "\nif [ -f \"$BOOT_DIR/firstrun.sh\" ]; then\n"
        "  echo '--- chaining Raspberry Pi Imager firstrun.sh'\n"
        "  sh \"$BOOT_DIR/firstrun.sh\"\n"
        "  FIRSTRUN_STATUS=$?\n"
        "  if [ \"$FIRSTRUN_STATUS\" -ne 0 ]; then\n"
        "    echo \"firstrun.sh exited $FIRSTRUN_STATUS\"\n"
        "  fi\n"
        "fi\n");
    // Comes after firstrun.sh, which may be what creates the account that this section looks up.
    s += authorizedKeySection(options);
    s += wifiSection(options);
    // The quoted delimiter keeps stage two's variables unexpanded until it runs, and its text must
    // end in a newline so that the delimiter starts a line. An old marker is removed because it
    // would make systemd skip the unit. Enabling does not start the unit; that is left to the next
    // boot. The one-hour limit covers the network wait as well as the install.
    s += QStringLiteral("\n") + echoLine(QStringLiteral("--- installing the Vantory install unit"))
        + QStringLiteral("mkdir -p /usr/local/lib\n"
                         "cat > /usr/local/lib/vantory-install.sh <<'VANTORY_STEP_TWO'\n")
        + installStepScript(options)
        + QStringLiteral(
            "VANTORY_STEP_TWO\n"
            "chmod 0755 /usr/local/lib/vantory-install.sh\n"
            "cat > /etc/systemd/system/vantory-install.service <<'VANTORY_UNIT'\n"
            "[Unit]\n"
            "Description=Install the Vantory Hub on first boot\n"
            "Wants=network-online.target\n"
            "After=network-online.target\n"
            "ConditionPathExists=!/var/lib/vantory/installed\n"
            "\n"
            "[Service]\n"
            "Type=oneshot\n"
            "RemainAfterExit=yes\n"
            "TimeoutStartSec=3600\n"
            "ExecStart=/usr/local/lib/vantory-install.sh\n"
            "\n"
            "[Install]\n"
            "WantedBy=multi-user.target\n"
            "VANTORY_UNIT\n"
            "rm -f /var/lib/vantory/installed\n"
            "if ! systemctl enable vantory-install.service; then\n"
            "  echo 'could not enable vantory-install.service'\n"
            "fi\n"
            "rm -f \"$0\"\n"
            "echo '=== Vantory first boot done ==='\n"
            "exit 0\n");
    return s;
}

// Accepts either letter case but no surrounding braces, which QUuid::toString() adds by default.
bool isCanonicalUUID(const QString &text)
{
    static const QRegularExpression pattern(
        QStringLiteral("^[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}$"));
    return pattern.match(text).hasMatch();
}

bool isPublicKeyLine(const QString &line)
{
    static const QStringList types = {
        QStringLiteral("ssh-ed25519"),         QStringLiteral("ssh-rsa"),
        QStringLiteral("ecdsa-sha2-nistp256"), QStringLiteral("ecdsa-sha2-nistp384"),
        QStringLiteral("ecdsa-sha2-nistp521"), QStringLiteral("sk-ssh-ed25519@openssh.com"),
        QStringLiteral("sk-ecdsa-sha2-nistp256@openssh.com"),
    };
    // Expects a type, one space, the base64 data and an optional comment of plain words. A line
    // with authorized_keys options in front is refused, as is a comment containing quotes.
    static const QRegularExpression shape(QStringLiteral("^(\\S+) ([A-Za-z0-9+/]+={0,2})(?: ([A-Za-z0-9._@+:=-]+(?: [A-Za-z0-9._@+:=-]+)*))?$"));
    const QRegularExpressionMatch match = shape.match(line);
    if (!match.hasMatch() || !types.contains(match.captured(1)))
        return false;
    // Strict decoding matters because Qt's default mode skips invalid characters instead of
    // reporting them.
    const auto decoded = QByteArray::fromBase64Encoding(match.captured(2).toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return false;
    // The blob begins with its own type as a length-prefixed string.
    const QByteArray &blob = *decoded;
    const QByteArray type = match.captured(1).toLatin1();
    // Guards the four index reads below and ensures the blob can hold the whole type name.
    if (blob.size() < 4 + type.size())
        return false;
    // The length is big-endian: for "ssh-ed25519" the bytes are 00 00 00 0B, which is 11. A line
    // labelled "ssh-rsa" with that blob fails, because 11 is not 7.
    const quint32 length = (quint32(uchar(blob[0])) << 24) | (quint32(uchar(blob[1])) << 16)
        | (quint32(uchar(blob[2])) << 8) | quint32(uchar(blob[3]));
    return length == quint32(type.size()) && blob.mid(4, type.size()) == type;
}

} // namespace SDProvisioner

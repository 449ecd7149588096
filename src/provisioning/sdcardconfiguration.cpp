/*
 * Works out how a Raspberry Pi card was set up by reading the text files on its boot volume,
 * without changing them. The dedicated files are read first, and the first-run script then fills
 * in the SSH state, user and Wi-Fi name they did not give, so that order sets which source wins.
 * Small line parsers shared by these steps return nothing when a setting is absent. The system
 * description and the 64-bit answer are worked out separately from the volume's name, image
 * details and kernel files.
 */
#include "provisioning/sdcardconfiguration.h"

#include "provisioning/sdcardtext.h"
#include "records/text.h"

#include <QRegularExpression>

namespace {

// The card-file line rule: newline-split, empty pieces dropped, spaces and tabs trimmed.
QStringList trimmedLines(const QString &text)
{
    QStringList out;
    const QStringList raw = SDCardText::lines(text);
    for (const QString &line : raw)
        out.append(trimmed(line, TrimSet::SpacesAndTabs));
    return out;
}

std::optional<QString> fileText(const SDBootVolume &volume, const QString &name)
{
    return SDCardText::readText(volume.path() + QLatin1Char('/') + name);
}

// The texts between the 1st and 2nd `quote`, the 3rd and 4th, and so on.
QStringList quotedSegments(const QString &text, QChar quote)
{
    QStringList segments;
    qsizetype open = text.indexOf(quote);
    while (open >= 0) {
        const qsizetype close = text.indexOf(quote, open + 1);
        // A quote without a partner ends the search and its text is dropped. An empty pair still
        // yields an empty segment, so the later ones keep their positions.
        if (close < 0)
            break;
        segments.append(text.mid(open + 1, close - open - 1));
        open = text.indexOf(quote, close + 1);
    }
    return segments;
}

std::optional<QString> nonEmpty(const QString &text)
{
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

} // namespace

SDCardConfiguration SDCardConfiguration::read(const SDBootVolume &volume, const QLocale &locale)
{
    SDCardConfiguration config;

    // An unreadable file counts as empty, so neverBooted is then false. A fresh Raspberry Pi OS
    // image names one of these scripts on its kernel command line until the first boot has run.
    const QString cmdline = fileText(volume, QStringLiteral("cmdline.txt")).value_or(QString());
    config.neverBooted = cmdline.contains(QLatin1String("raspberrypi-sys-mods/firstboot"))
        || cmdline.contains(QLatin1String("init_resize.sh"));

    config.osDescription = osDescriptionFor(volume, locale);
    config.is64Bit = is64BitFor(volume);

    // In pi-gen, stage 2 is the Lite image and stages 4 and 5 have a desktop. Any other stage
    // leaves hasDesktop untouched.
    if (volume.imagePiGenStage == 2)
        config.hasDesktop = false;
    else if (volume.imagePiGenStage == 4 || volume.imagePiGenStage == 5)
        config.hasDesktop = true;

    // Only the presence of either file counts; its content is not read.
    config.sshEnabled = SDCardText::exists(volume.path(), QStringLiteral("ssh"))
        || SDCardText::exists(volume.path(), QStringLiteral("ssh.txt"));

    if (const auto userconf = fileText(volume, QStringLiteral("userconf.txt"))) {
        const QStringList lines = trimmedLines(*userconf);
        for (const QString &line : lines) {
            // A line has the form name:password-hash, and only the part before the first colon is
            // kept. A line starting with the colon has no name, so the search goes on to the next.
            if (line.startsWith(u'#') || !line.contains(u':'))
                continue;
            const QString name = line.left(line.indexOf(u':'));
            if (!name.isEmpty()) {
                config.userName = name;
                break;
            }
        }
    }

    if (const auto wpa = fileText(volume, QStringLiteral("wpa_supplicant.conf"))) {
        config.wifiSSID = quotedSetting(QStringLiteral("ssid"), *wpa);
        config.wifiCountry = plainSetting(QStringLiteral("country"), *wpa);
    }

    if (const auto firstrun = fileText(volume, QStringLiteral("firstrun.sh"))) {
        config.hasImagerCustomisation = true;
        // The script can only turn this on; an ssh file found above is never overruled.
        if (!config.sshEnabled)
            config.sshEnabled = firstrun->contains(QLatin1String("enable_ssh"))
                || firstrun->contains(QLatin1String("systemctl enable ssh"));
        // A name from userconf.txt wins. The script's usermod call is tried only when set_user
        // gave no usable name.
        if (!config.userName) {
            config.userName = commandArgument(QStringLiteral("set_user"), *firstrun);
            if (!config.userName)
                config.userName = commandArgument(QStringLiteral("usermod -l"), *firstrun);
        }
        config.hostName = commandArgument(QStringLiteral("set_hostname"), *firstrun);
        // Network and country are taken as a pair, so a country read above without a network name
        // is replaced too, even by nothing.
        if (!config.wifiSSID)
            std::tie(config.wifiSSID, config.wifiCountry) = imagerWiFi(*firstrun);
    }
    return config;
}

QString SDCardConfiguration::osDescriptionFor(const SDBootVolume &volume, const QLocale &locale)
{
    QStringList parts;
    // Lower case makes the comparison independent of how the label is written, so BOOTFS matches
    // as well.
    const QString name = volume.volumeName.toLower();
    if (name == QLatin1String("bootfs"))
        parts << QStringLiteral("Raspberry Pi OS (Bookworm or later)");
    else if (name == QLatin1String("boot"))
        parts << QStringLiteral("Raspberry Pi OS (Bullseye or earlier)");
    else if (name == QLatin1String("system-boot"))
        parts << QStringLiteral("Ubuntu for Raspberry Pi");
    else
        parts << QStringLiteral("Raspberry Pi system card");

    if (volume.imagePiGenStage == 2)
        parts << QStringLiteral("Lite");
    else if (volume.imagePiGenStage == 4 || volume.imagePiGenStage == 5)
        parts << QStringLiteral("with desktop");

    // An image description without a date simply adds no part. A bootfs card at stage 2 then reads
    // "Raspberry Pi OS (Bookworm or later) · Lite".
    if (const auto built = buildDate(volume.imageDescription.value_or(QString()), locale))
        parts << QStringLiteral("built ") + *built;
    return parts.join(QStringLiteral(" · "));
}

std::optional<bool> SDCardConfiguration::is64BitFor(const SDBootVolume &volume)
{
    if (const auto config = fileText(volume, QStringLiteral("config.txt"))) {
        const QStringList lines = trimmedLines(*config);
        for (QString line : lines) {
            if (line.startsWith(u'#'))
                continue;
            // With the spaces gone, "arm_64bit = 1" matches as "arm_64bit=1". The first such line
            // that is not a comment decides, ahead of the kernel files.
            line.remove(u' ');
            if (line.startsWith(QLatin1String("arm_64bit=")))
                return line.endsWith(QLatin1String("=1"));
        }
    }
    const QString folder = volume.path();
    // Checked before the 32-bit kernels, so a card holding both kernel8.img and kernel7.img counts
    // as 64-bit.
    if (SDCardText::exists(folder, QStringLiteral("kernel8.img")))
        return true;
    for (const char *kernel : {"kernel.img", "kernel7.img", "kernel7l.img"}) {
        if (SDCardText::exists(folder, QString::fromLatin1(kernel)))
            return false;
    }
    // Neither a setting nor a known kernel was found: the answer is unknown, not 32-bit.
    return std::nullopt;
}

std::optional<QString> SDCardConfiguration::quotedSetting(const QString &key, const QString &text)
{
    const QString prefix = key + QStringLiteral("=\"");
    const QStringList lines = trimmedLines(text);
    for (const QString &line : lines) {
        if (line.size() > prefix.size() && line.startsWith(prefix) && line.endsWith(u'"')) {
            if (auto value = nonEmpty(line.mid(prefix.size(), line.size() - prefix.size() - 1)))
                return value;
        }
    }
    return std::nullopt;
}

std::optional<QString> SDCardConfiguration::plainSetting(const QString &key, const QString &text)
{
    const QString prefix = key + u'=';
    const QStringList lines = trimmedLines(text);
    for (const QString &line : lines) {
        if (!line.startsWith(prefix))
            continue;
        QString value = line.mid(prefix.size());
        // Quotes and spaces are stripped in any mix, so country="GB" and country= GB both give GB.
        while (!value.isEmpty() && (value.front() == u'"' || value.front() == u' '))
            value.remove(0, 1);
        while (!value.isEmpty() && (value.back() == u'"' || value.back() == u' '))
            value.chop(1);
        if (!value.isEmpty())
            return value;
    }
    return std::nullopt;
}

std::optional<QString> SDCardConfiguration::commandArgument(const QString &command, const QString &text)
{
    const QStringList lines = trimmedLines(text);
    for (const QString &line : lines) {
        if (line.startsWith(u'#') || !line.contains(command))
            continue;
        // Only text after the command is searched, so quotes earlier on the line cannot be taken
        // for its argument. With set_hostname 'kitchen' the result is kitchen.
        const QString rest = line.mid(line.indexOf(command) + command.size());
        QStringList segments = quotedSegments(rest, u'\'');
        if (segments.isEmpty())
            segments = quotedSegments(rest, u'"');
        // A leading $ is a shell variable whose value cannot be known from the text. The first
        // line that names the command is final: if its argument is unusable, later lines are not
        // tried.
        if (segments.isEmpty() || segments.first().isEmpty() || segments.first().startsWith(u'$'))
            return std::nullopt;
        return segments.first();
    }
    return std::nullopt;
}

std::pair<std::optional<QString>, std::optional<QString>> SDCardConfiguration::imagerWiFi(const QString &text)
{
    const QStringList lines = trimmedLines(text);
    for (const QString &line : lines) {
        if (!line.contains(QLatin1String("set_wlan")))
            continue;
        const QStringList segments = quotedSegments(line, u'\'');
        if (line.contains(QLatin1String("set_wlan -h")))
            return {std::nullopt, segments.isEmpty() ? std::nullopt : std::optional<QString>(segments.last())};
        if (segments.isEmpty())
            return {std::nullopt, std::nullopt};
        // An empty network name is no Wi-Fi network: the card joins none.
        return {nonEmpty(segments.first()),
                segments.size() >= 3 ? std::optional<QString>(segments.at(2)) : std::nullopt};
    }
    // Reached only when no line mentions set_wlan. The script may then carry the Wi-Fi settings as
    // embedded wpa_supplicant lines, which the same parsers can read.
    return {quotedSetting(QStringLiteral("ssid"), text), plainSetting(QStringLiteral("country"), text)};
}

std::optional<QString> SDCardConfiguration::buildDate(const QString &text, const QLocale &locale)
{
    const std::optional<QDate> date = SDCardText::firstDate(text);
    if (!date)
        return std::nullopt;
    // The locale's long date without its weekday: day, full month name and year
    // in the order the locale writes them.
    QString format = locale.dateFormat(QLocale::LongFormat);
    // Takes the separators next to the weekday along with it, on either side: "dddd, MMMM d, yyyy"
    // becomes "MMMM d, yyyy", and "d MMMM yyyy, dddd" becomes "d MMMM yyyy".
    static const QRegularExpression weekday(QStringLiteral("[,،]?\\s*dddd[,.،]?\\s*"));
    format.remove(weekday);
    format = format.trimmed();
    return locale.toString(*date, format);
}

/*
 * Keeps a passphrase-free ed25519 key pair on disk and returns its public line. The path functions
 * build on each other from the data folder and pass an empty result along, so callers see a
 * missing folder as an empty path. ensure treats the private key as the authority: it derives the
 * public half with ssh-keygen, repairs the public file from it, and makes a new pair only when
 * that derivation gives nothing usable.
 */
#include "install/corvelkey.h"

#include "install/logging.h"
#include "install/shellrunner.h"
#include "install/sshinstaller.h"
#include "platform/appdata.h"

#include <QFile>
#include <QFileInfo>

namespace CorvelKey {

namespace {

const QString kKeyName = QStringLiteral("id_ed25519_vantory");
const QString kComment = QStringLiteral("vantory-corvel");

// A missing, unopenable or blank file all give nothing, so ensure handles them alike.
std::optional<QString> readTrimmed(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QString text = QString::fromUtf8(file.readAll()).trimmed();
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

// "type base64" of a public key line, without its comment.
QString keyMaterial(const QString &line)
{
    const QStringList parts = line.simplified().split(QLatin1Char(' '));
    // "ssh-ed25519 AAAA me@pc" becomes "ssh-ed25519 AAAA"; a line with a single word gives an
    // empty string, which ensure takes as no key.
    if (parts.size() < 2)
        return {};
    return parts.at(0) + QLatin1Char(' ') + parts.at(1);
}

} // namespace

QString directory()
{
    return corvelDataDir();
}

QString privateKeyPath()
{
    const QString dir = directory();
    return dir.isEmpty() ? QString() : dir + QLatin1Char('/') + kKeyName;
}

QString publicKeyPath()
{
    const QString path = privateKeyPath();
    return path.isEmpty() ? QString() : path + QStringLiteral(".pub");
}

std::optional<QString> existingPath()
{
    const QString path = privateKeyPath();
    if (path.isEmpty())
        return std::nullopt;
    // Tests only that the file is there and readable, not that ssh can use the key; ensure does
    // that check.
    const QFileInfo info(path);
    if (!info.isFile() || !info.isReadable())
        return std::nullopt;
    return path;
}

QCoro::Task<std::optional<QString>> ensure()
{
    const QString privatePath = privateKeyPath();
    const QString publicPath = publicKeyPath();
    // Tested before any file is touched, so a computer without ssh-keygen keeps whatever pair it
    // has.
    if (privatePath.isEmpty() || !ShellRunner::isExecutableFile(SSHInstaller::kSshKeygenPath))
        co_return std::nullopt;

    if (QFileInfo(privatePath).isFile()) {
        // -P "" keeps ssh-keygen from asking for a passphrase: a key that has one
        // is not ours and counts as unusable.
        const QStringList deriveArguments{QStringLiteral("-y"), QStringLiteral("-P"), QString(),
                                          QStringLiteral("-f"), privatePath};
        const ShellRunner::Collected derived = co_await ShellRunner::run(
            SSHInstaller::kSshKeygenPath, deriveArguments, std::nullopt, {}, ShellRunner::Channels::Separate);
        const QString material = keyMaterial(derived.output.trimmed());
        if (derived.status == 0 && !material.isEmpty()) {
            const std::optional<QString> stored = readTrimmed(publicPath);
            // Only type and base64 are compared, so a differing comment does not cause a rewrite,
            // and the stored line is returned with its own comment.
            if (stored && keyMaterial(*stored) == material)
                co_return stored;
            const QString line = material + QLatin1Char(' ') + kComment;
            qCInfo(lcInstall) << "public key file missing or not matching; written anew from the private key";
            if (!writeFileAtomically(publicPath, (line + QLatin1Char('\n')).toUtf8()))
                co_return std::nullopt;
            co_return line;
        }
        qCInfo(lcInstall) << "app key unreadable; making a new pair";
    }

    // ssh-keygen asks before overwriting an existing key file, which would stall an unattended
    // run, so both names are cleared first. A public file left without its private key is of no
    // use either.
    QFile::remove(privatePath);
    QFile::remove(publicPath);
    // Eight arguments, no shell: the empty one is the empty passphrase.
    const QStringList makeArguments{QStringLiteral("-t"), QStringLiteral("ed25519"), QStringLiteral("-N"), QString(),
                                    QStringLiteral("-C"), kComment, QStringLiteral("-f"), privatePath};
    const ShellRunner::Collected made = co_await ShellRunner::run(SSHInstaller::kSshKeygenPath, makeArguments);
    if (made.error || made.status != 0) {
        qCWarning(lcInstall) << "ssh-keygen failed with status" << made.status;
        co_return std::nullopt;
    }
    QFile::setPermissions(privatePath, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // The line comes from the file ssh-keygen just wrote; if that cannot be read, the result is
    // nothing even though the pair was made.
    co_return readTrimmed(publicPath);
}

} // namespace CorvelKey

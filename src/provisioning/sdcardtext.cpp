/*
 * Cuts text into lines and words with single-pass scans, and loads small files whole or not at
 * all. The line splitter, the word splitter and the check for line breaks all rest on isNewline,
 * so they agree on where a line ends. No state is kept between calls; text that can't be read or a
 * date that isn't found comes back as an empty optional.
 */
#include "provisioning/sdcardtext.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

namespace SDCardText {

bool isNewline(QChar c)
{
    switch (c.unicode()) {
    case 0x0A:
    case 0x0B:
    case 0x0C:
    case 0x0D:
    case 0x85:
    case 0x2028:
    case 0x2029:
        return true;
    default:
        return false;
    }
}

bool isNewlineFree(const QString &text)
{
    return std::none_of(text.cbegin(), text.cend(), isNewline);
}

QStringList lines(const QString &text)
{
    QStringList out;
    qsizetype start = 0;
    // The index runs one past the end so that the end of the text closes the last line. For
    // "a\r\nb" the pieces are "a", an empty one between the two breaks, which is dropped, and "b".
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i < text.size() && !isNewline(text.at(i)))
            continue;
        if (i > start)
            out.append(text.mid(start, i - start));
        start = i + 1;
    }
    return out;
}

QStringList words(const QString &text)
{
    QStringList out;
    qsizetype start = -1;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        const bool blank = i == text.size() || text.at(i).isSpace() || isNewline(text.at(i));
        if (blank && start >= 0) {
            out.append(text.mid(start, i - start));
            start = -1;
        } else if (!blank && start < 0) {
            start = i;
        }
    }
    return out;
}

std::optional<QString> readFile(const QString &path)
{
    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // One byte more than the limit is requested, which tells a file of exactly kLargestFile bytes
    // (accepted) from a longer one without loading the rest.
    const QByteArray bytes = file.read(kLargestFile + 1);
    if (bytes.size() > kLargestFile || file.error() != QFileDevice::NoError)
        return std::nullopt;
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // decode() works lazily: the conversion to QString does the decoding, so hasError() means
    // something only after this line.
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

std::optional<QString> readText(const QString &path)
{
    std::optional<QString> text = readFile(path);
    if (text && text->isEmpty())
        return std::nullopt;
    return text;
}

bool exists(const QString &folder, const QString &name)
{
    return QFileInfo::exists(folder + QLatin1Char('/') + name);
}

std::optional<QDate> firstDate(const QString &text)
{
    const QStringList all = words(text);
    for (const QString &word : all) {
        if (word.size() != 10 || word.at(4) != u'-' || word.at(7) != u'-')
            continue;
        // toInt alone would accept a sign, so "+123-01-01" would pass as the year 123.
        bool digits = true;
        for (qsizetype i = 0; i < word.size(); ++i) {
            if (i != 4 && i != 7 && !(word.at(i) >= u'0' && word.at(i) <= u'9'))
                digits = false;
        }
        if (!digits)
            continue;
        const QDate date(word.left(4).toInt(), word.mid(5, 2).toInt(), word.mid(8, 2).toInt());
        // "2024-02-30" has the right shape but names no day; the search then goes on with the next
        // word.
        if (date.isValid())
            return date;
    }
    return std::nullopt;
}

} // namespace SDCardText

/*
 * Builds the raw text of a plain-text mail in MIME form. compose checks the sender and recipient
 * with isPlainAddress, then makes a message id from a fresh UUID and the sender's domain. It
 * writes the headers with the subject flattened by oneLine and split by encodedWords, then
 * base64-encodes the body. A Reply-To that fails the address check is left out without any error,
 * while a bad from or to stops the whole message.
 */
#include "mailmessage.h"

#include <QRegularExpression>
#include <QUuid>

#include <stdexcept>

namespace Mime {

QString oneLine(const QString &text)
{
    QString out = text;
    // Characters are replaced in place, so the length is kept: "a\r\nBcc: x" becomes "a  Bcc: x"
    // on a single line.
    for (QChar &c : out)
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator
            || c == QChar::ParagraphSeparator)
            c = QLatin1Char(' ');
    return out;
}

bool isPlainAddress(const QString &address)
{
    // Static, so the pattern is compiled only once; the local part takes atom characters and dots,
    // and the domain takes labels of letters, digits and hyphens.
    static const QRegularExpression plain(
        QStringLiteral(R"(^[A-Za-z0-9.!#$%&'*+/=?^_`{|}~-]+@[A-Za-z0-9-]+(\.[A-Za-z0-9-]+)*$)"));
    return address.size() <= 254 && plain.match(address).hasMatch();
}

QString domainOf(const QString &address)
{
    const qsizetype at = address.lastIndexOf(QLatin1Char('@'));
    // Without an '@' the id falls back to localhost; with several, only the text after the last
    // one counts.
    return at < 0 ? QStringLiteral("localhost") : address.mid(at + 1);
}

QByteArray encodedWords(const QString &text)
{
    // 45 bytes make 60 base64 characters: with "=?UTF-8?B?" and "?=" a word stays within
    // 75 characters. Words end between characters, never inside one.
    constexpr qsizetype kChunk = 45;
    const QByteArray utf8 = text.toUtf8();
    if (utf8.isEmpty())
        return {};
    QByteArray out;
    qsizetype pos = 0;
    while (pos < utf8.size()) {
        qsizetype end = std::min(pos + kChunk, utf8.size());
        // Steps back off UTF-8 continuation bytes: if byte 45 is the second byte of a two-byte
        // letter, end becomes 44 and the letter starts the next word.
        while (end < utf8.size() && (uchar(utf8[end]) & 0xC0) == 0x80)
            --end;
        if (!out.isEmpty())
            out += "\r\n ";
        out += "=?UTF-8?B?" + utf8.mid(pos, end - pos).toBase64() + "?=";
        pos = end;
    }
    return out;
}

QByteArray compose(const MailMessage &mail, QString *messageId)
{
    if (!isPlainAddress(mail.from) || !isPlainAddress(mail.to))
        throw std::invalid_argument("mail addresses must be plain addresses");
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces) + QLatin1Char('@')
                       + domainOf(mail.from);
    if (messageId)
        *messageId = id;

    QByteArray eml;
    eml += "From: " + mail.from.toLatin1() + "\r\n";
    eml += "To: " + mail.to.toLatin1() + "\r\n";
    if (isPlainAddress(mail.replyTo))
        eml += "Reply-To: " + mail.replyTo.toLatin1() + "\r\n";
    eml += "Subject: " + encodedWords(oneLine(mail.subject)) + "\r\n";
    eml += "Date: " + mail.date.toString(Qt::RFC2822Date).toLatin1() + "\r\n";
    eml += "Message-ID: <" + id.toLatin1() + ">\r\n";
    // Only letters, digits and '-' of the identity reach the header.
    QByteArray machine;
    for (const QChar c : mail.machine)
        if (c.unicode() < 128 && (c.isLetterOrNumber() || c == QLatin1Char('-')))
            machine += char(c.unicode());
    if (!machine.isEmpty())
        eml += "X-Telvin-Machine: " + machine + "\r\n";
    eml += "MIME-Version: 1.0\r\n";
    eml += "Content-Type: text/plain; charset=UTF-8\r\n";
    eml += "Content-Transfer-Encoding: base64\r\n\r\n";
    QString body = mail.body;
    // CRLF is turned into LF first so the next step does not produce CR CR LF.
    body.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    const QByteArray encoded = body.toUtf8().replace("\n", "\r\n").toBase64();
    // The body goes out in base64 lines of at most 76 characters, the MIME limit.
    for (qsizetype i = 0; i < encoded.size(); i += 76)
        eml += encoded.mid(i, 76) + "\r\n";
    return eml;
}

}  // namespace Mime

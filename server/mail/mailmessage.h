#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

// One mail as the outbox keeps it. Every header value is made safe here: texts lose their
// line breaks and control characters, addresses that are not a single plain address are
// left out, so nothing a caller sends can add headers of its own.
struct MailMessage
{
    QString from;     // plain address
    QString to;       // plain address
    QString replyTo;  // plain address or empty
    QString subject;
    QString machine;
    QString body;     // lines joined with '\n'
    QDateTime date;
};

namespace Mime {

// A text fit for one header line: every control character becomes a blank.
QString oneLine(const QString &text);
// True for a single address such as name@host.example: no blanks, quotes, brackets, commas
// or control characters, one '@' with text on both sides.
bool isPlainAddress(const QString &address);
// The domain of an address, for message ids.
QString domainOf(const QString &address);
// Encoded words of at most 75 characters, folded onto continuation lines.
QByteArray encodedWords(const QString &text);
// The whole message: headers (Date, Message-ID, UTF-8 subject) and a base64 text body.
// Throws std::invalid_argument when `from` or `to` is not a plain address.
QByteArray compose(const MailMessage &mail, QString *messageId = nullptr);

}  // namespace Mime

#pragma once

#include "service/HttpResponse.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QtGlobal>
#include <optional>

// What one exchange may hold of an answer. Real answers stay far below: heads of a few KB,
// service answers of a few MB, a manifest of a few hundred bytes.
struct HttpResponseLimits {
    static constexpr qint64 serviceBody = 256LL * 1024 * 1024;

    qsizetype line = 64 * 1024;   // a status, header, chunk-size or trailer line
    qsizetype head = 1024 * 1024; // all head lines of the exchange, interim answers and trailers
    qint64 body = serviceBody;
};

// "256 MB", "64 KB": a limit as the failure texts name it.
QString byteSizeText(qint64 bytes);

// Reads one HTTP/1.x response from the bytes of a connection as they arrive: the status, the
// headers (names in lower case) and the body, framed by Content-Length, chunked transfer
// coding, or the end of the connection. Interim 1xx answers are skipped. Nothing is sized
// from what the server announces: a body grows with the bytes that arrived, and an answer
// beyond a limit ends the parse (TooLarge) as soon as that shows, however the bytes were
// split over reads.
class HttpResponseParser {
public:
    enum class Progress { NeedMore, Complete, Invalid, TooLarge };
    enum class Limit { None, Line, Head, Body };

    explicit HttpResponseParser(HttpResponseLimits limits = {});

    Progress feed(const QByteArray &bytes);
    // The connection ended: completes a body that runs to the end of the connection.
    Progress end();

    bool sawBytes() const { return m_sawBytes; }
    // After Complete: whether the connection may carry another exchange.
    bool keepsConnection() const { return m_keepAlive && m_pos == m_buffer.size(); }
    // After TooLarge: which limit the answer passed, and its size.
    Limit exceededLimit() const { return m_exceeded; }
    qint64 limitBytes(Limit limit) const;
    HttpResponse take() { return std::move(m_response); }

private:
    enum class Stage { Head, Body, ChunkSize, ChunkData, ChunkEnd, Trailer, ToClose, Done, Failed };
    enum class LineState { Ready, NeedMore, TooLong };

    LineState nextLine(QByteArray &text);
    std::optional<Progress> takeLine(QByteArray &text);
    Progress parse();
    Progress tooLarge(Limit limit);
    Progress invalid();
    Progress compacted();
    void compact();
    bool countHeadBytes(qsizetype bytes);
    std::optional<Progress> endOfHead();
    void appendBody(qsizetype bytes);
    void appendToBody(const char *bytes, qsizetype size);

    HttpResponseLimits m_limits;
    Stage m_stage = Stage::Head;
    QByteArray m_buffer;
    qsizetype m_pos = 0;
    qint64 m_remaining = 0;
    qint64 m_headBytes = 0;
    QList<QByteArray> m_headLines;
    bool m_sawBytes = false;
    bool m_keepAlive = false;
    Limit m_exceeded = Limit::None;
    HttpResponse m_response;
};

#include "fetch/transfer.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <climits>

namespace {
bool IsWebScheme(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}
} // namespace

InetTransfer::InetTransfer(QObject *parent)
    : QObject(parent), m_nam(new QNetworkAccessManager(this))
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &InetTransfer::onTimeout);
}

InetTransfer::~InetTransfer()
{
    drop();
}

void InetTransfer::setRequestTimeout(int seconds)
{
    m_timeoutSeconds = seconds;
}

void InetTransfer::setMaxBytes(qint64 bytes)
{
    m_maxBytes = qMax<qint64>(0, bytes);
}

void InetTransfer::setMaxRedirects(int count)
{
    m_maxRedirects = qMax(0, count);
}

bool InetTransfer::busy() const
{
    return !m_reply.isNull();
}

bool InetTransfer::Execute(const QString &text)
{
    Cancel();
    const QUrl url(text.trimmed(), QUrl::TolerantMode);
    if (!url.isValid() || url.isRelative() || !IsWebScheme(url) || url.host().isEmpty())
        return false;
    m_redirects = 0;
    if (m_timeoutSeconds > 0)
        m_timer.start(int(qMin<qint64>(qint64(m_timeoutSeconds) * 1000, INT_MAX)));
    startRequest(url);
    emit StateChanged(1);
    return true;
}

void InetTransfer::startRequest(const QUrl &url)
{
    QNetworkRequest request(url);
    // Redirects are followed here, not by the network layer, so that every hop is vetted
    // (only http and https) and counted.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setHeader(QNetworkRequest::UserAgentHeader, QByteArray("Mozilla/4.0 (compatible; gathro)"));
    // The transfer itself stops at maxBytes, so a compressed body is only inflated that far.
    // The network layer's own guard would inflate the whole body ahead to measure it, and
    // refuses a dense one (a thousand to one) as a bomb: the page would be lost.
    request.setDecompressedSafetyCheckThreshold(-1);

    QNetworkReply *reply = m_nam->get(request);
    m_reply = reply;
    // Without a bounded read buffer the network layer reads (and inflates) ahead without limit.
    reply->setReadBufferSize(65536);
    connect(reply, &QNetworkReply::socketStartedConnecting, this, [this, reply] {
        for (int state : {2, 3}) {
            if (m_reply != reply)
                return;
            emit StateChanged(state);
        }
    });
    connect(reply, &QNetworkReply::requestSent, this, [this, reply] {
        for (int state : {4, 5, 6}) {
            if (m_reply != reply)
                return;
            emit StateChanged(state);
        }
    });
    connect(reply, &QNetworkReply::readyRead, this, &InetTransfer::onReadyRead);
    connect(reply, &QNetworkReply::errorOccurred, this, &InetTransfer::onErrorOccurred);
    connect(reply, &QNetworkReply::finished, this, &InetTransfer::onFinished);
}

void InetTransfer::Cancel()
{
    drop();
    m_body.clear();
    m_readPos = 0;
}

QByteArray InetTransfer::GetChunk(int size)
{
    if (m_reply || size <= 0 || m_readPos >= m_body.size())
        return QByteArray();
    const QByteArray piece = m_body.mid(m_readPos, size);
    m_readPos += piece.size();
    return piece;
}

QUrl InetTransfer::redirectTarget() const
{
    const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status != 301 && status != 302 && status != 303 && status != 307 && status != 308)
        return QUrl();
    const QUrl location = m_reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
    return location.isEmpty() ? QUrl() : m_reply->url().resolved(location);
}

void InetTransfer::onReadyRead()
{
    if (!m_reply || sender() != m_reply)
        return;
    if (!redirectTarget().isEmpty()) {
        m_reply->readAll();   // the body of a redirect is not the page
        return;
    }
    const qint64 room = m_maxBytes - m_body.size();
    if (room > 0)
        m_body += m_reply->read(room);
    // Holding all that the reader can take, stop receiving: the rest of the body is never read.
    if (m_body.size() >= m_maxBytes) {
        if (m_reply->error() == QNetworkReply::NoError || deliveredStatus())
            complete();
        else
            fail();
    }
}

void InetTransfer::onFinished()
{
    if (!m_reply || sender() != m_reply)
        return;
    const QUrl next = redirectTarget();
    if (!next.isEmpty()) {
        if (!IsWebScheme(next) || next.host().isEmpty() || ++m_redirects > m_maxRedirects) {
            fail();
            return;
        }
        dropReply();
        m_body.clear();
        startRequest(next);
        return;
    }
    if ((m_reply->error() == QNetworkReply::NoError || deliveredStatus()) && !cutShort()) {
        const qint64 room = m_maxBytes - m_body.size();
        if (room > 0)
            m_body += m_reply->read(room);
        complete();
    } else {
        fail();
    }
}

// A failure that is no error status of the server ends the attempt here: after some of
// them (a body that cannot be inflated) the network layer never reports the reply finished,
// and the attempt would wait for its whole time-out.
void InetTransfer::onErrorOccurred()
{
    if (!m_reply || sender() != m_reply || deliveredStatus())
        return;
    fail();
}

void InetTransfer::onTimeout()
{
    if (m_reply)
        fail();
}

// A server's answer with an error status still carries a page; only transport failures
// (refused, reset, cut short, timed out) fail the attempt.
bool InetTransfer::deliveredStatus() const
{
    // A content error under a success status is the network layer's, not the server's.
    if (!m_reply || m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() < 400)
        return false;
    switch (m_reply->error()) {
    case QNetworkReply::ContentAccessDenied:
    case QNetworkReply::ContentOperationNotPermittedError:
    case QNetworkReply::ContentNotFoundError:
    case QNetworkReply::AuthenticationRequiredError:
    case QNetworkReply::ContentReSendError:
    case QNetworkReply::ContentConflictError:
    case QNetworkReply::ContentGoneError:
    case QNetworkReply::UnknownContentError:
    case QNetworkReply::ProtocolInvalidOperationError:
    case QNetworkReply::InternalServerError:
    case QNetworkReply::OperationNotImplementedError:
    case QNetworkReply::ServiceUnavailableError:
    case QNetworkReply::UnknownServerError:
        return true;
    default:
        return false;
    }
}

// The network layer sometimes reports a connection broken mid-body as a normal end; an
// uncompressed body shorter than its Content-Length is a broken transfer all the same.
bool InetTransfer::cutShort() const
{
    const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
    if (!length.isValid())
        return false;
    const QByteArray encoding = m_reply->rawHeader("Content-Encoding").trimmed().toLower();
    if (!encoding.isEmpty() && encoding != "identity")
        return false;
    return m_body.size() + m_reply->bytesAvailable() < length.toLongLong();
}

void InetTransfer::fail()
{
    drop();
    m_body.clear();
    m_readPos = 0;
    emit StateChanged(11);
}

void InetTransfer::complete()
{
    drop();
    m_readPos = 0;
    emit StateChanged(12);
}

void InetTransfer::drop()
{
    m_timer.stop();
    dropReply();
}

void InetTransfer::dropReply()
{
    if (QNetworkReply *reply = m_reply) {
        m_reply = nullptr;
        disconnect(reply, nullptr, this, nullptr);
        reply->abort();
        reply->deleteLater();
    }
}

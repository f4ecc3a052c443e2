// The document window's view of a document file.

#include "EKCDocumentView.h"

#include "EKCLog.h"

#include <QByteArray>
#include <QFile>
#include <QImage>

namespace {

// The largest document file read: the answer it came from is bounded already;
// this keeps a file changed behind the client's back from growing the view.
constexpr qint64 kMaxDocumentBytes = qint64(256) << 20;

// What stands for a resource that is left out: not null, so that the
// toolkit does not look for it anywhere else.
QVariant LeftOut(int type)
{
    switch (type) {
    case QTextDocument::ImageResource: {
        QImage blank(1, 1, QImage::Format_ARGB32);
        blank.fill(Qt::transparent);
        return blank;
    }
    case QTextDocument::StyleSheetResource:
        return QString(QLatin1String(""));
    default:
        return QByteArray("");
    }
}

// The bytes of a "data:" URL: "data:[<type>][;base64],<data>". False for
// another form.
bool DecodeDataUrl(const QUrl &url, QByteArray &bytes)
{
    const QByteArray text = url.toEncoded();
    const qsizetype comma = text.indexOf(',');
    if (!text.startsWith("data:") || comma < 0)
        return false;
    const QByteArray head = text.mid(5, comma - 5);
    const QByteArray payload = QByteArray::fromPercentEncoding(text.mid(comma + 1));
    if (head.endsWith(";base64")) {
        const auto decoded = QByteArray::fromBase64Encoding(payload);
        if (!decoded)
            return false;
        bytes = *decoded;
    } else {
        bytes = payload;
    }
    return true;
}

} // namespace

QVariant TEKCSafeDocument::Resource(int type, const QUrl &name)
{
    if (type == QTextDocument::HtmlResource && !FSource.isEmpty() && name == FSource) {
        QFile file(name.toLocalFile());
        // Read by the file's own size: a read by the limit takes a buffer of
        // the limit's size whatever the file holds.
        if (file.open(QIODevice::ReadOnly) && file.size() <= kMaxDocumentBytes)
            return file.read(file.size());
        WriteLog(8, "TEKCDocumentView", "the document file cannot be read");
        return LeftOut(type);
    }
    if (type == QTextDocument::ImageResource &&
        name.scheme().compare(QLatin1String("data"), Qt::CaseInsensitive) == 0) {
        QByteArray bytes;
        QImage image;
        if (DecodeDataUrl(name, bytes) && std::size_t(bytes.size()) <= kMaxInlineImageBytes &&
            FInlineBytes + std::size_t(bytes.size()) <= kMaxInlineBytesPerDocument &&
            image.loadFromData(bytes)) {
            FInlineBytes += std::size_t(bytes.size());
            return image;
        }
        WriteLog(8, "TEKCDocumentView", "an inline image is left out: unreadable or too large");
        return LeftOut(type);
    }
    // The URL is the server's text: only its scheme goes into the log.
    WriteLog(8, "TEKCDocumentView",
             "a resource of the document is left out (scheme \"" +
                 name.scheme().left(16).toStdString() + "\")");
    return LeftOut(type);
}

QTextDocument *TEKCSafeDocument::SafeClone(QObject *parent) const
{
    auto *copy = new TEKCSafeDocument(parent);
    copy->setHtml(toHtml());
    return copy;
}

TEKCDocumentView::TEKCDocumentView(QWidget *parent)
    : QTextBrowser(parent), FDocument(new TEKCSafeDocument(this))
{
    setDocument(FDocument);
    setOpenLinks(false);
    setOpenExternalLinks(false);
}

void TEKCDocumentView::ShowFile(const QString &path)
{
    const QUrl source = QUrl::fromLocalFile(path);
    FDocument->AllowSource(source);
    setSource(source);
}

QVariant TEKCDocumentView::loadResource(int type, const QUrl &name)
{
    return FDocument->Resource(type, name);
}

#pragma once

// The view of a document window and the document it shows. What a server
// sends is data: the view shows the one document file it was given and
// resolves nothing else that the markup names: no other local file, no
// device, nothing from the network. Inline images ("data:" URLs) are shown up
// to a size; everything else is left out. Links are not followed.

#include <QTextBrowser>
#include <QTextDocument>
#include <QUrl>

#include <cstddef>

// A document whose resources are resolved by the rules above; its copies
// (for printing) resolve them alike.
class TEKCSafeDocument : public QTextDocument
{
    Q_OBJECT
public:
    explicit TEKCSafeDocument(QObject *parent = nullptr) : QTextDocument(parent) {}

    // The largest inline image, as bytes after decoding: far above a logo or
    // a signature, far below what would stall painting.
    static constexpr std::size_t kMaxInlineImageBytes = 4u << 20;
    // The inline images of one document together.
    static constexpr std::size_t kMaxInlineBytesPerDocument = 16u << 20;

    // The one local file that may be read: the document itself.
    void AllowSource(const QUrl &source) { FSource = source; }
    // The resource by the rules; never a null value, so that nothing falls
    // back to reading the file system.
    QVariant Resource(int type, const QUrl &name);
    // A copy for printing that resolves its resources alike.
    QTextDocument *SafeClone(QObject *parent = nullptr) const;

protected:
    QVariant loadResource(int type, const QUrl &name) override { return Resource(type, name); }

private:
    QUrl FSource;
    std::size_t FInlineBytes = 0;
};

class TEKCDocumentView : public QTextBrowser
{
    Q_OBJECT
public:
    explicit TEKCDocumentView(QWidget *parent = nullptr);

    // Shows the document file (a local path).
    void ShowFile(const QString &path);
    TEKCSafeDocument *SafeDocument() const { return FDocument; }

protected:
    QVariant loadResource(int type, const QUrl &name) override;

private:
    TEKCSafeDocument *FDocument;
};

// The document view against markup that names local files, devices and the
// network: only the document file and bounded inline images are loaded; the
// copies made for printing resolve nothing more.

#include "EKCDocumentView.h"
#include "EKCPrint.h"

#include "EKTestReset.h"
#include "FormsTestApp.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;

QByteArray PngBytes(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QString DataUrl(const QByteArray &png)
{
    return QStringLiteral("data:image/png;base64,") + QString::fromLatin1(png.toBase64());
}

class DocumentViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TestApp();
        ResetRunState();
        View = std::make_unique<TEKCDocumentView>();
        std::string pattern = (fs::temp_directory_path() / "wek-docview-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        Folder = pattern;
        // A picture the user keeps beside the documents: the markup names it.
        const QByteArray local = PngBytes(40, 30);
        std::ofstream(Folder / "private.png", std::ios::binary).write(local.data(), local.size());
    }
    void TearDown() override
    {
        ResetRunState();
        std::error_code ignored;
        fs::remove_all(Folder, ignored);
    }

    // Writes the document and shows it.
    void Show(const QString &body)
    {
        const fs::path file = Folder / "doc.html";
        const QByteArray html =
            ("<html><head><meta charset=\"utf-8\"></head><body>" + body + "</body></html>").toUtf8();
        std::ofstream(file, std::ios::binary).write(html.data(), html.size());
        View->ShowFile(QString::fromStdString(file.string()));
        View->resize(600, 400);
        View->grab();
    }
    static QSize ImageSize(QTextDocument &document, const QString &url)
    {
        return document.resource(QTextDocument::ImageResource, QUrl(url)).value<QImage>().size();
    }

    fs::path Folder;
    std::unique_ptr<TEKCDocumentView> View;
};

// The document's bytes take the room of the document, not of the largest
// document allowed: read with the limit as the size, a short file came back
// in a buffer of half a gigabyte, which the document kept.
TEST_F(DocumentViewTest, TheDocumentIsReadIntoARoomOfItsOwnSize)
{
    Show("<p>short</p>");
    const QUrl source = QUrl::fromLocalFile(QString::fromStdString((Folder / "doc.html").string()));
    const QByteArray bytes =
        View->SafeDocument()->Resource(QTextDocument::HtmlResource, source).toByteArray();
    EXPECT_NE(bytes.indexOf("short"), -1);
    EXPECT_LT(bytes.capacity(), 64 * 1024);
}

// The document's window goes while its print preview is up: the preview
// goes with it, and nothing frees what was never allocated.
TEST_F(DocumentViewTest, ThePreviewGoesWithAWindowClosedWhileItIsUp)
{
    Show("<p>report</p>");
    bool shown = false;
    TEKPrintDialogs dialogs;
    dialogs.ShowPreview = [&](QPrintPreviewDialog &) {
        shown = true;
        View.reset();
    };
    SetPrintDialogs(dialogs);
    PreviewDocument(View.get(), *View->document());
    SetPrintDialogs({});
    EXPECT_TRUE(shown);
    EXPECT_EQ(View, nullptr);
}

// Local files by path and by URL, a device, a style sheet and a network
// address: none is read; a blank stands in for each image.
TEST_F(DocumentViewTest, NothingOutsideTheDocumentIsLoaded)
{
    const QString local = QString::fromStdString((Folder / "private.png").string());
    QElapsedTimer timer;
    timer.start();
    Show("<h1>Invoice</h1><img src=\"" + local + "\"><img src=\"file://" + local +
         "\"><img src=\"private.png\"><img src=\"/dev/zero\"><img src=\"/dev/urandom\">"
         "<img src=\"http://127.0.0.1:9/x.png\"><link rel=\"stylesheet\" href=\"/etc/passwd\">");
    EXPECT_TRUE(View->toPlainText().contains("Invoice"));
    QTextDocument &document = *View->document();
    for (const QString &url : {local, "file://" + local, QString("private.png"),
                               QString("/dev/zero"), QString("http://127.0.0.1:9/x.png")})
        EXPECT_EQ(ImageSize(document, url), QSize(1, 1)) << url.toStdString();
    EXPECT_TRUE(document.resource(QTextDocument::StyleSheetResource, QUrl("/etc/passwd"))
                    .toString()
                    .isEmpty());
}

// An inline image shows; one above the bound is left out, and so is what
// comes after the document's whole budget is spent.
TEST_F(DocumentViewTest, InlineImagesShowWithinTheirBounds)
{
    const QString small = DataUrl(PngBytes(50, 20));
    Show("<img src=\"" + small + "\">");
    EXPECT_EQ(ImageSize(*View->document(), small), QSize(50, 20));

    QByteArray huge(qsizetype(TEKCSafeDocument::kMaxInlineImageBytes) + 1, 'x');
    const QString tooLarge = QStringLiteral("data:image/png;base64,") + huge.toBase64();
    TEKCSafeDocument document;
    EXPECT_EQ(document.Resource(QTextDocument::ImageResource, QUrl(tooLarge)).value<QImage>().size(),
              QSize(1, 1));
}

// The copy that a print preview paints resolves resources alike: a plain copy
// of the toolkit would read the local file.
TEST_F(DocumentViewTest, ThePrintCopyLoadsNothingEither)
{
    const QString local = QString::fromStdString((Folder / "private.png").string());
    const QString inline_ = DataUrl(PngBytes(8, 8));
    Show("<p>Total</p><img src=\"" + local + "\"><img src=\"" + inline_ + "\">");
    const std::unique_ptr<QTextDocument> copy(View->SafeDocument()->SafeClone());
    EXPECT_TRUE(copy->toPlainText().contains("Total"));
    EXPECT_EQ(ImageSize(*copy, local), QSize(1, 1));
    EXPECT_EQ(ImageSize(*copy, inline_), QSize(8, 8));
}

} // namespace

// Printing and print previews of documents.

#include "EKCPrint.h"

#include "EKCDocumentView.h"

#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPointer>
#include <QTextDocument>

#include <memory>

bool PrintDocument(QWidget *parent, const QTextDocument &document)
{
    QPrinter printer(QPrinter::HighResolution);
    if (const auto &choose = PrintDialogs().ChoosePrinter) {
        if (!choose(parent, printer))
            return false;
    } else {
        // On the heap, as every dialog here: a parent window closed while it
        // is up takes it along, which it cannot do to one on this stack.
        const QPointer<QPrintDialog> dialog = new QPrintDialog(&printer, parent);
        const bool chosen = dialog->exec() == QDialog::Accepted;
        delete dialog.data();
        if (!chosen)
            return false;
    }
    document.print(&printer);
    return true;
}

void PreviewDocument(QWidget *parent, const QTextDocument &document)
{
    // A copy of its own: the window showing the document may go while the
    // preview is open.
    const auto *safe = qobject_cast<const TEKCSafeDocument *>(&document);
    const std::unique_ptr<QTextDocument> copy(safe ? safe->SafeClone() : document.clone());
    QPrinter printer(QPrinter::HighResolution);
    const QPointer<QPrintPreviewDialog> dialog = new QPrintPreviewDialog(&printer, parent);
    QObject::connect(dialog, &QPrintPreviewDialog::paintRequested,
                     [&copy](QPrinter *target) { copy->print(target); });
    if (const auto &show = PrintDialogs().ShowPreview)
        show(*dialog);
    else
        dialog->exec();
    delete dialog.data();
}

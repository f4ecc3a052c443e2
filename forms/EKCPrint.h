#pragma once

#include <functional>

class QPrintPreviewDialog;
class QPrinter;
class QTextDocument;
class QWidget;

// How the windows ask for a printer and show a print preview. A missing
// function opens the platform's dialog.
struct TEKPrintDialogs
{
    // Sets up the printer; false when the user cancelled.
    std::function<bool(QWidget *parent, QPrinter &printer)> ChoosePrinter;
    // Shows the preview dialog, already set up to paint the document, and
    // returns when the user is done with it.
    std::function<void(QPrintPreviewDialog &dialog)> ShowPreview;
};
// Process-wide; an empty set restores the platform's dialogs.
void SetPrintDialogs(TEKPrintDialogs dialogs);
const TEKPrintDialogs &PrintDialogs();

// Prints the document on the printer the user chooses; false when the user
// cancelled.
bool PrintDocument(QWidget *parent, const QTextDocument &document);
// Shows the document in a print preview, from which the user may print it.
void PreviewDocument(QWidget *parent, const QTextDocument &document);

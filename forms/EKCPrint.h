#pragma once

// Printing and print previews of documents, with the dialogs replaceable by
// tests.

#include "EKCFormHooks.h"

class QPrintPreviewDialog;
class QPrinter;
class QTextDocument;
class QWidget;

// Prints the document on the printer the user chooses; false when the user
// cancelled.
bool PrintDocument(QWidget *parent, const QTextDocument &document);
// Shows the document in a print preview, from which the user may print it.
void PreviewDocument(QWidget *parent, const QTextDocument &document);

#pragma once

#include "preview/receipt_document.h"

#include <QImage>
#include <QString>
#include <QStringList>

namespace zorvi {

// The paper as text: one text line per printed line, `document.columns` wide, justified; a
// character printed n times as wide is followed by n - 1 spaces ("Z O R V I"), cuts are rule
// lines ("---- cut ----" / "---- partial cut ----"), trailing spaces are dropped.
QStringList renderReceiptTextLines(const ReceiptDocument &document);
// The same lines, each ended by "\n".
QString renderReceiptText(const ReceiptDocument &document);

struct ReceiptImageOptions {
    int dotsPerColumn = 12; // 48 columns on the 576 dots of 80 mm paper at 203 dpi
    int maxHeight = 30000;  // longer paper is cut off with a note
};

// The paper as a picture: white paper, black monospace print, emphasis, character sizes and
// justification as on the printer, cuts as dashed lines, notes on grey. Needs a
// QGuiApplication (fonts); without one it returns a null image.
QImage renderReceiptImage(const ReceiptDocument &document, const ReceiptImageOptions &options = {});

// Draws the document and writes it as PNG; on failure returns false with a readable reason.
bool writeReceiptPng(const ReceiptDocument &document, const QString &path, QString *error = nullptr,
                     const ReceiptImageOptions &options = {});

// Tools that draw receipts without a display call this before constructing their
// QGuiApplication.
void useOffscreenRenderingPlatform();

} // namespace zorvi

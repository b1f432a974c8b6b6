// The agreement's rich text put into a text document, for the window that
// shows and prints it.
#pragma once

#include <string>

#include "RtfReader.h"

class QTextDocument;

// Replaces the document's content with the runs and paragraphs read.
void FillTextDocument(QTextDocument& document, const TRtfDocument& rtf);

// Reads the file (ERtfError for one that is too large or not readable rich
// text; EFOpenError when it cannot be opened) into the document.
void LoadRtfFile(QTextDocument& document, const std::string& fileName);

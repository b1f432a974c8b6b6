// The logic of the agreement window, apart from its widgets: the adhesion
// form's data file, the completion of a typed save name, the question that
// finishing asks, and the copies the user saves.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Classes.h"

class TUserData;

struct TAgreementDate {
    int Day = 1;
    int Month = 1;
    int Year = 2000;
};

// Today's date as the adhesion form carries it; tests set their own clock
// (an empty function is the system's).
using TAgreementClock = std::function<TAgreementDate()>;
void SetAgreementClock(TAgreementClock clock);
TAgreementDate AgreementToday();

// A value as the data file writes it: "&", "<", ">" and '"' as entity
// references, bytes above 127 as numeric character references (of their
// Windows-1252 characters) and control characters dropped, so that the file
// is always well-formed whatever the entity record holds.
std::string XmlValue(const std::string& value);

// The adhesion form's data of the record as one line of XML, without a line
// end, written into the stream at its position.
void Cria_ArqXML(TStream& stream, const TUserData& user);
// The same line followed by CR LF, as the file "TermoAdesao.xml" holds it,
// written as WriteOwnerOnlyFile writes.
void WriteAdhesionFormXml(const std::string& fileName, const TUserData& user);

// Writes bytes as a new file readable by its owner only (0600): the adhesion
// form's data and page carry names and CPF numbers, like the data files.
// Whatever stood at the name before (the file of an earlier run, perhaps
// made 0644, or a link) is replaced, never followed. EFCreateError or
// EWriteError, with nothing left at the name, when that fails.
void WriteOwnerOnlyFile(const std::string& fileName, const std::string& bytes);

// A typed save name: when its upper-case form does not contain testText
// (".RTF", ".HTM") anywhere, extension is appended.
std::string CompleteSaveName(const std::string& name, const std::string& testText, const std::string& extension);

// The question that "Finalizar" asks before it closes; empty when it closes
// without asking.
std::string FinishQuestion(bool printed, bool saved);

// The sizes of the portions in which a file of size bytes is copied: nineteen
// of size div 20, then the rest.
std::vector<int64_t> CopyPortions(int64_t size);
// Copies source to target (replaced) in those portions; a copy that fails
// removes what it wrote and raises the failure.
void CopyFileInChunks(const std::string& source, const std::string& target);
// Saves the page's bytes, as the transformation wrote them, under name
// (replaced); false, with nothing left at name, when that fails. With no
// page (a transformation that failed or did not run) there is nothing to
// save: false, and a file already at name is left as it was.
bool SaveBrowserDocument(const std::string& page, const std::string& name);

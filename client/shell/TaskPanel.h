// The task panel: which page tells the user the next step of the active
// entity, and which handler a link on a page stands for.
#pragma once

#include <string>

class TRequestFile;

// The help desk's number on the last line of every page.
inline constexpr const char* HelpDeskPhone = "0800 000 0000";

// The page's string-table id: 65198 no entity, 65197 reply taken in, 65196
// request sent, 65195 a first certificate exists, 65194 request data filled
// in, 65193 otherwise. The first of these that holds wins; without a storage
// file only the first can hold.
int TaskPageId(int entityCount, const TRequestFile* storage);

// The page's whole text, as it is put into the panel (Latin-1).
std::string TaskPageText(int pageId);

enum class TTaskLink { None, RequestFill, RequestAdd, FileNew, RequestSend, RequestReceive, FileDisk };

// The handler a link target names, matched without regard to the case of
// ASCII letters; anything else names none.
TTaskLink TaskLinkFor(const std::string& target);

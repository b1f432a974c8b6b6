/*
 * Chooses the task page for the active entity from flags in its storage file, checking them from
 * the furthest step back to the first, and loads that page's text with the help desk number. Links
 * on a page are mapped to handler values by a case-insensitive ASCII match against a fixed table,
 * which falls back to None.
 */
#include "TaskPanel.h"

#include <utility>

#include "Request.h"
#include "StringTable.h"

int TaskPageId(int entityCount, const TRequestFile* storage)
{
    if (entityCount <= 0 || storage == nullptr)
        return 65198;
    // The order of the checks decides: a file with both RequestReceived and RequestSent set gives
    // 65197. Missing keys read as false or empty.
    if (storage->ReadBoolean("General", "RequestReceived", false))
        return 65197;
    if (storage->ReadBoolean("General", "RequestSent", false))
        return 65196;
    if (!storage->ReadString("General", "MasterKey", "").empty())
        return 65195;
    if (storage->ReadBoolean("General", "Request", false))
        return 65194;
    return 65193;
}

std::string TaskPageText(int pageId)
{
    return LoadTaskPage(pageId, HelpDeskPhone);
}

namespace {

// Compares byte by byte, folding only A to Z. It is true only when both end at the same point:
// "filenew" matches "FileNew", but "FileNewX" fails because the loop stops at the terminator with
// i short of a.size().
bool SameAsciiText(const std::string& a, const char* b)
{
    std::size_t i = 0;
    for (; i < a.size() && b[i] != '\0'; ++i) {
        const auto x = static_cast<unsigned char>(a[i]);
        const auto y = static_cast<unsigned char>(b[i]);
        const auto lx = (x >= 'A' && x <= 'Z') ? x - 'A' + 'a' : x;
        const auto ly = (y >= 'A' && y <= 'Z') ? y - 'A' + 'a' : y;
        if (lx != ly)
            return false;
    }
    return i == a.size() && b[i] == '\0';
}

}  // namespace

TTaskLink TaskLinkFor(const std::string& target)
{
    // A linear search in which the first match wins; all six names are distinct.
    static const std::pair<const char*, TTaskLink> links[] = {
        {"RequestFill", TTaskLink::RequestFill},       {"RequestAdd", TTaskLink::RequestAdd},
        {"FileNew", TTaskLink::FileNew},               {"RequestSend", TTaskLink::RequestSend},
        {"RequestReceive", TTaskLink::RequestReceive}, {"FileDisk", TTaskLink::FileDisk},
    };
    for (const auto& [name, link] : links) {
        if (SameAsciiText(target, name))
            return link;
    }
    return TTaskLink::None;
}

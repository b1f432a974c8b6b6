// The placeholders of the string table's messages ("%s", "%d") filled in by
// the program itself. A value goes in exactly as it is and is never read as a
// format: the values come from files made elsewhere (the authority's reply,
// the storage file) and may hold "%" of their own.
#pragma once

#include <string>
#include <vector>

// Each "%s" or "%d" of format takes the next value, in order; "%%" is one
// "%". A placeholder left without a value, and any other "%", stay as they
// are.
std::string FillPlaceholders(const std::string& format, const std::vector<std::string>& values);

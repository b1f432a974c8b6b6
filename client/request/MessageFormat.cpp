/*
 * Builds the message in one pass over format, appending each value whole, so a "%" inside a value
 * is never read as a placeholder.
 */
#include "MessageFormat.h"

std::string FillPlaceholders(const std::string& format, const std::vector<std::string>& values)
{
    std::string text;
    text.reserve(format.size());
    std::size_t next = 0;
    for (std::size_t i = 0; i < format.size(); ++i) {
        const char c = format[i];
        // A "%" at the very end sees '\0' here and is copied as it is.
        const char following = i + 1 < format.size() ? format[i + 1] : '\0';
        if (c == '%' && following == '%') {
            text += '%';
            ++i;
        } else if (c == '%' && (following == 's' || following == 'd') && next < values.size()) {
            text += values[next++];
            ++i;
        } else {
            text += c;
        }
    }
    return text;
}

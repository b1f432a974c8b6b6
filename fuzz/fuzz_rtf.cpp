// Reads arbitrary bytes as the agreement's rich text: every input is either
// a document or a refusal (ERtfError), and a document holds no more text
// than its input could carry.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "RtfReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    try {
        const TRtfDocument doc = ReadRtf(input);
        std::size_t characters = 0;
        for (const TRtfParagraph& paragraph : doc.Paragraphs)
            for (const TRtfRun& run : paragraph.Runs) {
                if (run.Text.empty() || run.Format.HalfPoints < 1 || run.Format.HalfPoints > 400)
                    std::abort();
                characters += run.Text.size();
            }
        if (characters > size || doc.Paragraphs.size() > size)
            std::abort();
    } catch (const ERtfError&) {
    }
    return 0;
}

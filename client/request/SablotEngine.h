// The XSLT engine that turns the adhesion form's data into its page, over
// libxslt. It takes plain file paths, reads nothing from the network, and
// the style sheet may neither write files nor reach the network.
#pragma once

#include <string>

class TSablotEngine {
public:
    // Transforms input with styleSheet and writes the result to output;
    // false, with LastError set, when that fails.
    bool RunProcessorGen(const std::string& styleSheet, const std::string& input, const std::string& output);
    // What the engine reported about the last failure.
    const std::string& LastError() const { return FLastError; }

    // Called by the engine's error handlers.
    void AddError(const std::string& text) { FErrors += text; }

private:
    std::string FErrors;
    std::string FLastError;
};

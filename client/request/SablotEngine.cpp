/*
 * Runs an XSLT transformation with libxml2 and libxslt: the style sheet and the input are read
 * from their paths as bytes and parsed, the sheet is compiled, the input transformed, and the
 * serialized result written to the output path. A one-time setup forbids file writes, directory
 * creation and network access and wraps the document loader so that imports and document() also
 * parse with the network off. While RunProcessorGen runs, the libraries' generic messages are
 * gathered into the engine, and a failure reports them, or a fixed message when none came.
 */
#include "SablotEngine.h"

#include <cstdarg>
#include <cstdio>

#include <libxml/parser.h>
#include <libxml/xmlerror.h>
#include <libxslt/documents.h>
#include <libxslt/security.h>
#include <libxslt/transform.h>
#include <libxslt/xsltInternals.h>
#include <libxslt/xsltutils.h>

#include "Agreement.h"
#include "Classes.h"
#include "TrimAndFold.h"

namespace {

// Documents are parsed from bytes we read ourselves: libxml2 would take a
// file name for a URI and decode a "%" in it.
constexpr int ParseOptions = XML_PARSE_NONET | XML_PARSE_NOCDATA;

// The loader in place before the wrapper; SecurityPrefs stores it before installing
// LoaderWithoutNetwork, which calls it.
xsltDocLoaderFunc DefaultLoader = nullptr;

// Whatever the style sheet imports or opens with document() is parsed with
// the network off as well.
xmlDocPtr LoaderWithoutNetwork(const xmlChar* uri, xmlDictPtr dict, int options, void* ctxt, xsltLoadType type)
{
    return DefaultLoader(uri, dict, options | XML_PARSE_NONET, ctxt, type);
}

xsltSecurityPrefsPtr SecurityPrefs()
{
    // Built once, on the first call, as a function-local static; each later call returns the same
    // preferences.
    static xsltSecurityPrefsPtr prefs = [] {
        xmlInitParser();
        xsltSecurityPrefsPtr p = xsltNewSecurityPrefs();
        xsltSetSecurityPrefs(p, XSLT_SECPREF_WRITE_FILE, xsltSecurityForbid);
        xsltSetSecurityPrefs(p, XSLT_SECPREF_CREATE_DIRECTORY, xsltSecurityForbid);
        xsltSetSecurityPrefs(p, XSLT_SECPREF_READ_NETWORK, xsltSecurityForbid);
        xsltSetSecurityPrefs(p, XSLT_SECPREF_WRITE_NETWORK, xsltSecurityForbid);
        // Also while the style sheet itself is read (its imports).
        xsltSetDefaultSecurityPrefs(p);
        DefaultLoader = xsltDocDefaultLoader;
        // DefaultLoader is taken first, since the wrapper calls it as soon as it is installed.
        xsltSetLoaderFunc(LoaderWithoutNetwork);
        return p;
    }();
    return prefs;
}

void CollectError(void* context, const char* format, ...)
{
    char text[1024];
    va_list args;
    va_start(args, format);
    // A longer message is cut to fit the 1024-byte buffer.
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    // The context is the engine that TErrorCapture registered.
    static_cast<TSablotEngine*>(context)->AddError(text);
}

// The engine's messages go to this engine while it runs, and to nobody's
// standard error.
class TErrorCapture {
public:
    explicit TErrorCapture(TSablotEngine* engine)
    {
        xmlSetGenericErrorFunc(engine, CollectError);
        xsltSetGenericErrorFunc(engine, CollectError);
    }
    // Runs on any exit from the try block, thrown or returned, so no later message reaches this
    // engine.
    ~TErrorCapture()
    {
        xmlSetGenericErrorFunc(nullptr, nullptr);
        xsltSetGenericErrorFunc(nullptr, nullptr);
    }
    TErrorCapture(const TErrorCapture&) = delete;
    TErrorCapture& operator=(const TErrorCapture&) = delete;
};

struct TDocFree {
    void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};
struct TSheetFree {
    void operator()(xsltStylesheet* sheet) const { xsltFreeStylesheet(sheet); }
};
struct TContextFree {
    void operator()(xsltTransformContext* ctxt) const { xsltFreeTransformContext(ctxt); }
};

xmlDocPtr ParseFile(const std::string& path)
{
    const std::string bytes = ReadFileBytes(path);
    // The path serves only as the document's base URL; ReadFileBytes may throw, which
    // RunProcessorGen catches.
    return xmlReadMemory(bytes.data(), static_cast<int>(bytes.size()), path.c_str(), nullptr, ParseOptions);
}

}  // namespace

bool TSablotEngine::RunProcessorGen(const std::string& styleSheet, const std::string& input, const std::string& output)
{
    // Cleared so that a previous run's messages do not mix with this one's.
    FErrors.clear();
    FLastError.clear();
    // Called before anything is parsed, so the default preferences and the loader wrapper already
    // apply to the style sheet's imports.
    xsltSecurityPrefsPtr prefs = SecurityPrefs();
    auto fail = [this](const std::string& what) {
        // Collected messages win; trailing newlines, carriage returns and spaces are cut, and only
        // if nothing remains is the fixed text used.
        FLastError = TrimRight(FErrors, "\n\r ");
        if (FLastError.empty())
            FLastError = what;
        return false;
    };
    try {
        // Declared before the documents, so they are freed while messages are still captured.
        TErrorCapture capture(this);
        std::unique_ptr<xmlDoc, TDocFree> sheetDoc(ParseFile(styleSheet));
        if (!sheetDoc)
            return fail("The style sheet \"" + styleSheet + "\" is not well-formed");
        std::unique_ptr<xsltStylesheet, TSheetFree> sheet(xsltParseStylesheetDoc(sheetDoc.get()));
        if (!sheet)
            return fail("The style sheet \"" + styleSheet + "\" is not a valid style sheet");
        // Released only once the sheet exists; when parsing fails, sheetDoc still frees the
        // document.
        sheetDoc.release();  // the style sheet owns it now
        if (sheet->errors > 0)
            return fail("The style sheet \"" + styleSheet + "\" holds errors");

        std::unique_ptr<xmlDoc, TDocFree> doc(ParseFile(input));
        if (!doc)
            return fail("The file \"" + input + "\" is not well-formed");
        std::unique_ptr<xsltTransformContext, TContextFree> ctxt(xsltNewTransformContext(sheet.get(), doc.get()));
        // Without the restrictions attached, nothing is transformed.
        if (!ctxt || xsltSetCtxtSecurityPrefs(prefs, ctxt.get()) != 0)
            return fail("The transformation could not be prepared");
        // Documents loaded during the transformation parse with the same options as the inputs.
        xsltSetCtxtParseOptions(ctxt.get(), ParseOptions);
        std::unique_ptr<xmlDoc, TDocFree> result(
            xsltApplyStylesheetUser(sheet.get(), doc.get(), nullptr, nullptr, nullptr, ctxt.get()));
        // A result that comes back from a transformation that stopped is still a failure.
        if (!result || ctxt->state != XSLT_STATE_OK)
            return fail("The transformation failed");

        xmlChar* bytes = nullptr;
        int size = 0;
        if (xsltSaveResultToString(&bytes, &size, result.get(), sheet.get()) != 0)
            return fail("The transformation's result could not be written");
        // The size bounds the copy; a null buffer gives an empty page.
        const std::string page(reinterpret_cast<const char*>(bytes), bytes ? static_cast<std::size_t>(size) : 0);
        // Freed before writing, so a throw from WriteOwnerOnlyFile does not leak it.
        xmlFree(bytes);
        WriteOwnerOnlyFile(output, page);
        return true;
    } catch (const std::exception& e) {
        // A thrown error replaces whatever messages were collected.
        FLastError = e.what();
        return false;
    }
}

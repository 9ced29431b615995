// qvl-host [--module PATH] input.json [output.json]
//
// Exit codes: 0 done; 1 done, but the plug-in let an exception out of its
// entry point (the report says where); 2 bad command line, bad input file or
// a module that cannot be loaded (nothing is written).
#include <cstring>
#include <exception>
#include <fstream>
#include <iostream>

#include "qvl_runner.h"

#ifndef QVL_DEFAULT_MODULE
#define QVL_DEFAULT_MODULE ""
#endif

namespace
{

constexpr auto kReplace = qvlrunner::Json::error_handler_t::replace;
constexpr size_t kLineWidth = 100;

// Appends the one-line form of j to out: [1, 2] and {"a": 1, "b": [3]}.
// Stops early and answers false once out is longer than limit, so that
// telling whether a large value fits on a line costs no more than a line.
bool AppendFlat(const qvlrunner::Json& j, std::string& out, size_t limit)
{
    if (!j.is_structured()) {
        out += j.dump(-1, ' ', false, kReplace);
        return out.size() <= limit;
    }
    out += j.is_array() ? "[" : "{";
    bool first = true;
    for (auto it = j.begin(); it != j.end(); ++it) {
        if (!first)
            out += ", ";
        first = false;
        if (j.is_object())
            out += qvlrunner::Json(it.key()).dump(-1, ' ', false, kReplace) + ": ";
        if (!AppendFlat(it.value(), out, limit))
            return false;
    }
    out += j.is_array() ? "]" : "}";
    return out.size() <= limit;
}

// Indented JSON, where any value that fits on a short line stays on one
// line (a vertex, an answer list, a message).
void Write(std::string& out, const qvlrunner::Json& j, size_t indent)
{
    std::string flat;
    const size_t room = indent < kLineWidth ? kLineWidth - indent : 0;
    if (!j.is_structured()) {
        out += j.dump(-1, ' ', false, kReplace);
        return;
    }
    if (AppendFlat(j, flat, room)) {
        out += flat;
        return;
    }
    const std::string pad(indent + 2, ' ');
    out += j.is_array() ? "[\n" : "{\n";
    bool first = true;
    for (auto it = j.begin(); it != j.end(); ++it) {
        if (!first)
            out += ",\n";
        first = false;
        out += pad;
        if (j.is_object())
            out += qvlrunner::Json(it.key()).dump(-1, ' ', false, kReplace) + ": ";
        Write(out, it.value(), indent + 2);
    }
    out += "\n" + std::string(indent, ' ') + (j.is_array() ? "]" : "}");
}

const char kUsage[] =
    "usage: qvl-host [--module PATH] input.json [output.json]\n"
    "  Builds the drawing of input.json, loads the plug-in module, runs the\n"
    "  file's LISP calls and writes the report as JSON (to stdout when no\n"
    "  output file is given). input.json may be \"-\" for stdin.\n"
    "  --module PATH   the module to load (default: " QVL_DEFAULT_MODULE ")\n";

int Main(int argc, char** argv)
{
    std::string module = QVL_DEFAULT_MODULE;
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::cout << kUsage;
            return 0;
        }
        if (arg == "--module") {
            if (i + 1 >= argc) {
                std::cerr << "qvl-host: --module needs a path\n" << kUsage;
                return 2;
            }
            module = argv[++i];
        } else if (arg.size() > 1 && arg[0] == '-' && arg != "-") {
            std::cerr << "qvl-host: unknown option " << arg << "\n" << kUsage;
            return 2;
        } else {
            files.push_back(arg);
        }
    }
    if (files.empty() || files.size() > 2) {
        std::cerr << kUsage;
        return 2;
    }
    if (module.empty()) {
        std::cerr << "qvl-host: no module given (--module PATH)\n";
        return 2;
    }

    qvlrunner::RunResult result;
    try {
        const qvlrunner::InputSpec input = qvlrunner::ParseInput(qvlrunner::LoadJsonFile(files[0]));
        result = qvlrunner::Run(input, module);
    } catch (const qvlrunner::ModuleError& e) {
        std::cerr << "qvl-host: " << e.what() << "\n";
        return 2;
    } catch (const qvlrunner::InputError& e) {
        std::cerr << "qvl-host: " << (files[0] == "-" ? "stdin" : files[0]) << ": " << e.what() << "\n";
        return 2;
    }

    std::string text;
    Write(text, result.report, 0);
    text += "\n";
    if (files.size() == 2) {
        std::ofstream out(files[1], std::ios::binary | std::ios::trunc);
        if (!(out << text) || !out.flush()) {
            std::cerr << "qvl-host: " << files[1] << ": cannot write the report\n";
            return 2;
        }
    } else {
        std::cout << text;
        std::cout.flush();
    }
    return result.exceptionEscaped ? 1 : 0;
}

} // namespace

int main(int argc, char** argv)
{
    try {
        return Main(argc, argv);
    } catch (const std::exception& e) {
        std::cerr << "qvl-host: " << e.what() << "\n";
    } catch (...) {
        std::cerr << "qvl-host: unexpected failure\n";
    }
    return 2;
}

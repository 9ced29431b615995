// The scriptable host qvl-host, run as a program: drawings in and out, LISP
// values both ways, records and faults per call, bad input files, and the
// demo sample.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#ifdef QVL_RUNNER_PATH

// A prefix that starts the runner, quoted for the shell (an emulator where
// the kernel cannot run the build's programs); none by default.
#ifndef QVL_RUNNER_LAUNCHER
#define QVL_RUNNER_LAUNCHER ""
#endif

namespace
{

using Json = nlohmann::ordered_json;

// Reads the whole file as raw bytes through its stream buffer; if the file cannot be opened
// nothing is inserted and the result is an empty string, so a missing capture or report file reads
// as "".
std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// access with F_OK checks only that the path exists, not that it is readable; the tests use it to
// tell whether the runner wrote a report file at all.
bool Exists(const std::string& path)
{
    return ::access(path.c_str(), F_OK) == 0;
}

// What one run of the runner left behind: its exit code, its captured output and, for exit codes 0
// and 1 only, the parsed report.
struct RunResult
{
    // Stays -1 when the process did not end through a normal exit, for instance when a signal
    // ended it, because WIFEXITED is false then.
    int exitCode = -1;
    std::string out; // the report file, or stdout when no report file was asked for
    std::string err;
    // Stays a null value when the exit code is neither 0 nor 1; text that does not parse becomes a
    // discarded value rather than an exception.
    Json report;
};

class RunnerTest : public ::testing::Test
{
protected:
    // Each test gets its own directory named by process id and a per-process counter, so
    // report.json, stdout.txt and the input files never mix between tests or between parallel test
    // processes; the second test in process 4711 uses qvl_runner_4711_2.
    void SetUp() override
    {
        // Function-local static, so the count survives from one fixture instance to the next
        // within the process.
        static int s_counter = 0;
        m_dir = ::testing::TempDir() + "qvl_runner_" + std::to_string(::getpid()) + "_" +
                std::to_string(++s_counter);
        // An ASSERT in SetUp ends the test before its body when the directory cannot be made.
        ASSERT_EQ(std::system(("mkdir -p '" + m_dir + "'").c_str()), 0);
    }
    // Removes the directory with everything the runner wrote; the exit status of the removal is
    // not checked.
    void TearDown() override { std::system(("rm -rf '" + m_dir + "'").c_str()); }

    std::string Path(const std::string& name) const { return m_dir + "/" + name; }

    // Runs qvl-host; args are passed as they are (quoted).
    RunResult RunArgs(const std::vector<std::string>& args, bool reportFile)
    {
        // The launcher prefix is pasted as it is, before the quoted runner path, so it must
        // already carry its own quoting; with the empty default the command starts with the runner
        // itself.
        std::string cmd = std::string(QVL_RUNNER_LAUNCHER) + "'" + QVL_RUNNER_PATH + "'";
        for (const std::string& a : args)
            cmd += " '" + a + "'";
        const std::string outPath = Path("report.json");
        // Removing any earlier report first means that a report found after the run was written by
        // this run; the refusal tests rely on this to prove that no report appears.
        std::remove(outPath.c_str());
        // The report path, when asked for, is the last argument after the caller's arguments.
        if (reportFile)
            cmd += " '" + outPath + "'";
        // Both streams are sent to files in the test directory and read back after the run; every
        // run overwrites them.
        cmd += " > '" + Path("stdout.txt") + "' 2> '" + Path("stderr.txt") + "'";
        const int status = std::system(cmd.c_str());
        RunResult r;
        // WEXITSTATUS yields only the low eight bits of the exit code.
        r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        r.err = ReadText(Path("stderr.txt"));
        const std::string stdoutText = ReadText(Path("stdout.txt"));
        if (reportFile) {
            // With a report file, the runner is expected to keep stdout empty; stderr is not
            // checked here.
            EXPECT_EQ(stdoutText, "") << "nothing on stdout when the report goes to a file";
            r.out = Exists(outPath) ? ReadText(outPath) : std::string();
        } else {
            r.out = stdoutText;
        }
        // Only codes 0 and 1 are taken to carry a report, while 2 means a refusal with none; the
        // false third argument turns exceptions off, so a broken report leaves a discarded value
        // that Run then checks.
        if (r.exitCode == 0 || r.exitCode == 1)
            r.report = Json::parse(r.out, nullptr, false);
        return r;
    }

    // Writes the input with a one-space indent, runs it against the given module with a report
    // file, and expects exit code 0 and a report that parses; the module defaults to
    // QVL_MODULE_PATH.
    RunResult Run(const Json& input, const std::string& module = QVL_MODULE_PATH)
    {
        {
            // The inner scope closes the stream, so the file is flushed before the runner reads
            // it.
            std::ofstream f(Path("input.json"), std::ios::binary);
            f << input.dump(1);
        }
        // The input file comes after the module option; RunArgs adds the report path last.
        RunResult r = RunArgs({"--module", module, Path("input.json")}, true);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_FALSE(r.report.is_discarded()) << r.out;
        return r;
    }

    std::string m_dir;
};

// Every field of every entity class comes out as it went in when no call
// changes the drawing.
TEST_F(RunnerTest, EntitiesRoundTripUnchanged)
{
    // Covers every entity class, numeric and string handles, non-ASCII layer and dictionary text,
    // an erased entity, per-vertex widths and non-finite coordinates written as strings; the
    // report must echo this array exactly.
    const Json entities = Json::parse(R"([
      {"handle": "A", "class": "polyline", "closed": true,
       "vertices": [[0, 0, 0], [10, 0, 0.5], [10, 10, -1], [0, 10, 0]],
       "constant_width": 0.25,
       "properties": {"layer": "Границы", "color": 3, "linetype": "DASHED", "lineweight": 25,
                      "linetype_scale": 2.5},
       "xdict": {"Orrin_Mapfile": ["map-7", "зона Б"], "Other": []},
       "erased": false},
      {"handle": "B", "class": "derived_polyline", "closed": false,
       "vertices": [[0.1, 1e-7, 0], [123456789.123, -0.5, 0.25], [3, 4, 0]],
       "widths": [[0, 1], [1, 2], [2, 0]],
       "properties": {"layer": "0", "color": 256, "linetype": "ByLayer", "lineweight": -1,
                      "linetype_scale": 1},
       "erased": false},
      {"handle": 42, "class": "line", "start": [1, 2, 3], "end": [4, 5, 6],
       "properties": {"layer": "Roads", "color": 1, "linetype": "ByLayer", "lineweight": 50,
                      "linetype_scale": 1},
       "erased": false},
      {"handle": "C", "class": "circle", "center": [7, 8, 0], "radius": 2.5,
       "properties": {"layer": "0", "color": 7, "linetype": "ByBlock", "lineweight": -2,
                      "linetype_scale": 1},
       "xdict": {"K": ["v"]},
       "erased": false},
      {"handle": "E", "class": "polyline", "closed": true,
       "vertices": [[0, 0, 0], [1, 0, 0], [1, 1, 0]],
       "constant_width": 0,
       "properties": {"layer": "0", "color": 256, "linetype": "ByLayer", "lineweight": -1,
                      "linetype_scale": 1},
       "xdict": {"Orrin_Mapfile": ["gone"]},
       "erased": true},
      {"handle": "N", "class": "polyline", "closed": false,
       "vertices": [["nan", 0, 0], [1, "inf", 0], ["-inf", 2, 0]],
       "constant_width": 0,
       "properties": {"layer": "0", "color": 256, "linetype": "ByLayer", "lineweight": -1,
                      "linetype_scale": 1},
       "erased": false}
    ])");
    Json input = {{"entities", entities}};
    // A call that is refused before it reads the drawing.
    input["calls"] = Json::parse(R"([{"function": "qvl_trim_2", "args": [[{"ent": "A"}]]}])");
    // Run itself already requires exit code 0 and a report that parses.
    const RunResult r = Run(input);
    ASSERT_TRUE(r.report.is_object());
    EXPECT_EQ(r.report["entities"], entities) << r.report["entities"].dump(1);
    ASSERT_EQ(r.report["calls"].size(), 1u);
    // The refused call leaves exactly one message and changes nothing in the entity list.
    EXPECT_EQ(r.report["calls"][0]["messages"].size(), 1u);
}

#ifdef QVL_RUNNER_FAKE_MODULE
// The host's test module answers its arguments unchanged: every kind of LISP
// value the input can write comes back as the report writes it.
TEST_F(RunnerTest, LispValuesBothWays)
{
    // The arguments hold each kind of value the input format can write: plain and tagged integers
    // and reals, a NaN, ASCII and Cyrillic text, null, both booleans, a point, an empty list,
    // nested lists of entity references and a raw host number.
    const Json input = Json::parse(R"({
      "entities": [{"handle": "A", "class": "polyline", "vertices": [[0, 0], [1, 1]]},
                   {"handle": 9, "class": "line", "start": [0, 0], "end": [1, 1]}],
      "calls": [{"function": "fake_echo", "args": [
        5, -70000, {"int": 7}, 2.5, {"real": 3}, {"real": "nan"}, "text", "Текст", null, true, false,
        {"point": [1.5, -2]}, [], [{"ent": "A"}, [{"ent": 9}, {"ename": 987654}]], {"ent": "#987655"}]}]
    })");
    const RunResult r = Run(input, QVL_RUNNER_FAKE_MODULE);
    // Tagged integers and reals come back as plain numbers, 3 as 3.0, false comes back as null,
    // the ename 987654 as the entity "#987654", and NaN keeps its tagged form since JSON has no
    // NaN.
    const Json expected = Json::parse(R"([
        5, -70000, 7, 2.5, 3.0, {"real": "nan"}, "text", "Текст", null, true, null,
        {"point": [1.5, -2]}, [], [{"ent": "A"}, [{"ent": 9}, {"ent": "#987654"}]], {"ent": "#987655"}])");
    const Json& call = r.report["calls"][0];
    EXPECT_EQ(call["answered"], true);
    EXPECT_EQ(call["answer"], expected) << call["answer"].dump();
    // The load record lists the four functions the fake module registers, in this order.
    EXPECT_EQ(r.report["load"]["registered"], Json::parse(R"(["fake_echo", "fake_names", "fake_erase", "fake_warn"])"));
}

// Messages, debugger lines and failure reports belong to the call that made
// them; a call's faults act on that call only; a fault of the run stops a
// registration for good.
TEST_F(RunnerTest, RecordsAndFaultsPerCall)
{
    // The top-level fault refuses the registration of fake_warn for the whole run, while the
    // fail_open fault belongs to the fifth call alone.
    const Json input = Json::parse(R"({
      "entities": [{"handle": "A", "class": "polyline", "vertices": [[0, 0], [1, 1]]},
                   {"handle": "B", "class": "polyline", "vertices": [[2, 2], [3, 3]]}],
      "faults": [{"kind": "refuse_defun", "name": "fake_warn"}],
      "calls": [
        {"function": "fake_echo", "args": [1]},
        {"code": 3},
        {"code": 7},
        {"function": "fake_warn"},
        {"function": "fake_erase", "args": [{"ent": "A"}], "faults": [{"kind": "fail_open", "ent": "A"}]},
        {"function": "fake_names"},
        {"function": "fake_erase", "args": [{"ent": "A"}]},
        {"function": "fake_names"}
      ]
    })");
    const RunResult r = Run(input, QVL_RUNNER_FAKE_MODULE);
    const Json& calls = r.report["calls"];
    // Eight calls, counting the two made by function code rather than by name.
    ASSERT_EQ(calls.size(), 8u);
    // fake_warn is missing because the run-wide fault refused its registration.
    EXPECT_EQ(r.report["load"]["registered"], Json::parse(R"(["fake_echo", "fake_names", "fake_erase"])"));

    EXPECT_EQ(calls[0]["messages"], Json::array());
    EXPECT_EQ(calls[0]["debug"], Json::array());
    // By code, the handler runs although its name was refused.
    EXPECT_EQ(calls[1]["messages"],
              Json::parse(R"([{"caption": "Сообщение об ошибке", "text": "Ошибка 1", "type": 48}])"));
    // Debugger lines are kept per call as they were written, leading newline included.
    EXPECT_EQ(calls[1]["debug"], Json::parse(R"(["\nнарочно: 1", "\nwide"])"));
    // Code 7 reaches no handler, so the fake module files a failure report for that call and shows
    // no message box.
    EXPECT_EQ(calls[2]["fail_reports"], Json::parse(R"(["fake: unknown function code"])"));
    EXPECT_EQ(calls[2]["messages"], Json::array());
    // Calling the refused name does not register it later: the call is neither registered nor
    // answered.
    EXPECT_EQ(calls[3]["registered"], false);
    EXPECT_EQ(calls[3]["answered"], false);

    // The sixth call still lists A, because the erase of the fifth call could not open A.
    EXPECT_EQ(calls[5]["answer"], Json::parse(R"([{"ent": "A"}, {"ent": "B"}])")) << "the open failed";
    // The seventh call erases A with no fault, so the eighth lists only B.
    EXPECT_EQ(calls[7]["answer"], Json::parse(R"([{"ent": "B"}])")) << "the fault ended with its call";
    for (const Json& c : calls)
        EXPECT_EQ(c["host_errors"], Json::array()) << c.dump();
    ASSERT_EQ(r.report["entities"].size(), 2u);
    // A was erased by the seventh call; B was never touched.
    EXPECT_EQ(r.report["entities"][0]["erased"], true);
    EXPECT_EQ(r.report["entities"][1]["erased"], false);
}
#endif

// Entities the plug-in makes are named "#<n>" in answers and in the
// drawing, and a later call of the same file can name them so.
TEST_F(RunnerTest, NewEntitiesAreNamedAndCanBeReferredTo)
{
    Json input = Json::parse(R"({
      "entities": [
        {"handle": "A", "class": "polyline", "closed": true, "vertices": [[0, 0], [10, 0], [10, 10], [0, 10]]},
        {"handle": "B", "class": "polyline", "closed": true, "vertices": [[5, 5], [15, 5], [15, 15], [5, 15]]}],
      "calls": [{"function": "qvl_trim_1", "args": [[{"ent": "A"}, {"ent": "B"}]]}]
    })");
    // First run: a single trim of two overlapping closed squares.
    const RunResult first = Run(input);
    const Json& answer = first.report["calls"][0]["answer"];
    // The answer must be a list with one element that holds exactly one entity reference.
    ASSERT_TRUE(answer.is_array() && answer.size() == 1 && answer[0].size() == 1) << answer.dump();
    const Json name = answer[0][0]["ent"];
    // Entities made by the plug-in carry names that start with "#".
    ASSERT_TRUE(name.is_string() && name.get<std::string>()[0] == '#') << name.dump();
    // The new name must also appear among the report's entities as an unerased polyline.
    bool listed = false;
    for (const Json& e : first.report["entities"])
        listed = listed || (e["handle"] == name && e["class"] == "polyline" && e["erased"] == false);
    EXPECT_TRUE(listed) << name.dump();

    // Host numbers are the same on every run of the same file.
    input["calls"].push_back({{"function", "qvl_sort_1"}, {"args", Json::array({Json::array({{{"ent", name}}})})}});
    const RunResult second = Run(input);
    // Same input and same call give the same answer, host number included.
    EXPECT_EQ(second.report["calls"][0]["answer"], answer);
    EXPECT_EQ(second.report["calls"][1]["answer"], Json::array({Json::array({{{"ent", name}}})}));
}

// A refused document lock acts on its own call: that call writes nothing,
// the same call afterwards does.
TEST_F(RunnerTest, FaultOfOneCallLeavesTheNextAlone)
{
    // The same trim runs twice on the same entities, the first time with the document lock
    // refused.
    const Json input = Json::parse(R"({
      "entities": [
        {"handle": "A", "class": "polyline", "closed": true, "vertices": [[0, 0], [10, 0], [10, 10], [0, 10]]},
        {"handle": "K", "class": "polyline", "closed": true, "vertices": [[5, -5], [15, -5], [15, 15], [5, 15]]}],
      "calls": [
        {"function": "qvl_trim_2", "args": [[{"ent": "A"}], [{"ent": "K"}]], "faults": [{"kind": "refuse_doc_lock"}]},
        {"function": "qvl_trim_2", "args": [[{"ent": "A"}], [{"ent": "K"}]]}]
    })");
    const RunResult r = Run(input);
    const Json& calls = r.report["calls"];
    // The call whose lock was refused answers null.
    EXPECT_EQ(calls[0]["answer"], nullptr);
    EXPECT_TRUE(calls[1]["answer"].is_array()) << calls[1].dump();
    // Missing keys mean the refused lock of the first call left no open objects or held locks
    // behind for the second.
    EXPECT_FALSE(calls[1].contains("objects_left_open"));
    EXPECT_FALSE(calls[1].contains("doc_locks_held"));
}

TEST_F(RunnerTest, BadInputIsRefusedWithCode2)
{
    struct Case
    {
        const char* what;
        // A null input writes no file, so the runner is handed a path that does not exist.
        const char* input; // null: no input file at all
        const char* message;
    };
    // Each message need only appear somewhere in stderr, so part of a path such as
    // "entities[0].handle" is enough to match.
    const Case cases[] = {
        {"missing file", nullptr, "cannot open the file"},
        {"malformed JSON", R"({"entities": [)", "not valid JSON"},
        {"not an object", R"([1, 2])", "expected an object"},
        {"unknown top-level field", R"({"entity": []})", "unknown field \"entity\""},
        {"unknown class", R"({"entities": [{"handle": "A", "class": "arc", "vertices": []}]})",
         "entities[0].class: unknown class \"arc\""},
        {"missing class", R"({"entities": [{"handle": "A", "vertices": []}]})", "missing field \"class\""},
        {"missing handle", R"({"entities": [{"class": "polyline", "vertices": []}]})", "missing field \"handle\""},
        {"duplicate handle",
         R"({"entities": [{"handle": 1, "class": "circle", "center": [0, 0], "radius": 1},
                          {"handle": 1, "class": "circle", "center": [0, 0], "radius": 1}]})",
         "duplicate handle 1"},
        {"handle of the host's form", R"({"entities": [{"handle": "#3", "class": "polyline", "vertices": []}]})",
         "entities[0].handle"},
        {"vertex coordinate a string",
         R"({"entities": [{"handle": "A", "class": "polyline", "vertices": [[0, "zero"]]}]})",
         "entities[0].vertices[0][1]: expected a number"},
        {"closed flag a number", R"({"entities": [{"handle": "A", "class": "polyline", "vertices": [], "closed": 1}]})",
         "entities[0].closed: expected true or false"},
        {"widths of the wrong count",
         R"({"entities": [{"handle": "A", "class": "polyline", "vertices": [[0, 0], [1, 1]], "widths": [[1, 1]]}]})",
         "entities[0].widths"},
        {"xdict value not strings",
         R"({"entities": [{"handle": "A", "class": "circle", "center": [0, 0], "radius": 1, "xdict": {"K": [1]}}]})",
         "entities[0].xdict.K[0]: expected a string"},
        {"unknown entity field", R"({"entities": [{"handle": "A", "class": "circle", "center": [0, 0], "radius": 1,
                                                  "colour": 1}]})",
         "unknown field \"colour\""},
        {"unknown entity reference", R"({"calls": [{"function": "qvl_trim_1", "args": [[{"ent": "Z"}]]}]})",
         "calls[0].args[0][0].ent: unknown entity \"Z\""},
        {"malformed host number", R"({"calls": [{"function": "qvl_trim_1", "args": [[{"ent": "#x1"}]]}]})",
         "is not a host number"},
        {"unknown value kind", R"({"calls": [{"function": "qvl_trim_1", "args": [{"symbol": "a"}]}]})",
         "unknown value kind \"symbol\""},
        {"call without function", R"({"calls": [{"args": []}]})", "give exactly one of"},
        {"function code out of range", R"({"calls": [{"code": 40000}]})", "calls[0].code: integer 40000 out of range"},
        {"args not an array", R"({"calls": [{"function": "qvl_trim_1", "args": 5}]})", "calls[0].args: expected"},
        {"unknown fault", R"({"faults": [{"kind": "explode"}]})", "unknown fault \"explode\""},
        {"fault on an unknown entity", R"({"faults": [{"kind": "fail_open", "ent": "Q"}]})", "unknown entity \"Q\""},
        {"fault on a missing dictionary",
         R"({"entities": [{"handle": "A", "class": "circle", "center": [0, 0], "radius": 1}],
             "faults": [{"kind": "fail_set_at", "xdict_of": "A"}]})",
         "no extension dictionary"},
        {"fault on a host number naming nothing",
         R"({"calls": [{"function": "qvl_trim_1", "faults": [{"kind": "fail_erase", "ent": "#99999"}]}]})",
         "names no object"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string in = Path("bad.json");
        // Removing the file of the previous case keeps the missing-file case from finding an old
        // file.
        std::remove(in.c_str());
        if (c.input) {
            std::ofstream f(in, std::ios::binary);
            f << c.input;
        }
        // A report file is asked for, so exit code 2 must leave report.json absent; RunArgs
        // removed any older one first.
        const RunResult r = RunArgs({"--module", QVL_MODULE_PATH, in}, true);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_FALSE(Exists(Path("report.json"))) << "no report for a refused input";
    }
}

TEST_F(RunnerTest, BadCommandLineIsRefusedWithCode2)
{
    {
        // A valid empty input, so each refusal below comes from the command line alone.
        std::ofstream f(Path("ok.json"), std::ios::binary);
        f << "{}";
    }
    struct Case
    {
        const char* what;
        std::vector<std::string> args;
        const char* message;
    };
    // With no report path added, these lists are all the positional arguments; three files is one
    // more than an input and a report path.
    const Case cases[] = {
        {"no input", {}, "usage"},
        {"unknown option", {"--bogus", Path("ok.json")}, "unknown option --bogus"},
        {"module path missing", {"--module"}, "--module needs a path"},
        {"module that cannot be loaded", {"--module", Path("nothing.so"), Path("ok.json")}, "cannot load the module"},
        {"three files", {Path("ok.json"), Path("a.json"), Path("b.json")}, "usage"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Run without a report file, so out holds stdout, which must stay empty on a refusal.
        const RunResult r = RunArgs(c.args, false);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
    }
}

// The shipped sample runs through, to a file and to stdout alike, and the
// plug-in leaves nothing open or misused.
TEST_F(RunnerTest, DemoSampleRuns)
{
    const std::string sample = std::string(QVL_SAMPLES_DIR) + "/demo.json";
    // No --module option is given, so the sample runs against the module the runner loads by
    // default.
    const RunResult toFile = RunArgs({sample}, true);
    ASSERT_EQ(toFile.exitCode, 0) << toFile.err;
    // The sample must run without a word on stderr.
    EXPECT_EQ(toFile.err, "");
    const RunResult toStdout = RunArgs({sample}, false);
    ASSERT_EQ(toStdout.exitCode, 0) << toStdout.err;
    // The report on stdout must be byte-identical to the one written to a file, which also shows
    // that two runs of one file agree.
    EXPECT_EQ(toStdout.out, toFile.out);

    const Json input = Json::parse(ReadText(sample));
    const Json& report = toFile.report;
    ASSERT_EQ(report["calls"].size(), input["calls"].size());
    // The default module must register nine functions.
    EXPECT_EQ(report["load"]["registered"].size(), 9u);
    // Every call of the sample must end with no host errors, no exception, no objects left open
    // and no document locks held.
    for (const Json& c : report["calls"]) {
        EXPECT_EQ(c["host_errors"], Json::array()) << c.dump();
        EXPECT_FALSE(c.contains("exception")) << c.dump();
        EXPECT_FALSE(c.contains("objects_left_open")) << c.dump();
        EXPECT_FALSE(c.contains("doc_locks_held")) << c.dump();
    }
    // Every input entity is still described, in input order, first.
    ASSERT_GE(report["entities"].size(), input["entities"].size());
    // Input entities come first in the report, in input order; entities made by calls come after
    // them.
    for (size_t i = 0; i < input["entities"].size(); ++i)
        EXPECT_EQ(report["entities"][i]["handle"], input["entities"][i]["handle"]);
}

} // namespace

#endif // QVL_RUNNER_PATH

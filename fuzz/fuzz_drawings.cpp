// Fuzz target: arbitrary lightweight polylines through each of the nine
// functions, called through the loaded module's entry point.
//
// Input format (bytes front to back; a missing byte reads as 0):
//   byte 0  the function: b % 9 is its code (0 qvl_trim_1, 1 qvl_trim_2,
//           2 qvl_trim_3, 3 qvl_trim_4, 4 qvl_trim_5, 5 qvl_trim_6,
//           6 qvl_sort_1, 7 qvl_sel_2, 8 qvl_sel_3)
//   byte 1  the percent of qvl_sel_2 / qvl_sel_3: b < 16 picks kPercents[b],
//           255 passes none, else b * 0.5
//   byte 2  an offset added to every coordinate: kOffsets[b % 8]
//   byte 3  a scale every grid coordinate is multiplied by: kScales[b % 4]
//   then up to kMaxPolylines polylines while bytes remain, each:
//     byte h  bit 0 closed; bits 1-2 the groups it is named in (0 the
//             first, 1 the second, 2 both, 3 the first, as a polyline of a
//             derived class); bit 3 vertices carry bulges; bit 4 it has an
//             "Orrin_Mapfile" entry; bit 5 erased before the call; bit 6
//             named twice in its group(s)
//     byte n  the vertex count, n % 24
//     per vertex: the x byte, the y byte (each a coordinate, below), and
//             with bit 3 a bulge byte: kBulges[b % 8]
//   A coordinate byte c < 240 is the grid value (c - 40) * 0.25 (-10 to
//   49.75) times the scale, plus the offset; c >= 240 picks kSpecial[c - 240]
//   (plus the offset), and c == 255 reads the next 8 bytes as a little-endian
//   IEEE double (taken as it is).
// A failure prints the drawing and the call as an input file of the
// scriptable host (tools: qvl-host, README "The runner"), so that a finding
// can be replayed and read.
//
// Checks (qvl_robust_checks.h, RunGroupCall): the entry point answers 0 and
// nothing escapes it; the answer has the function's form and names live
// polylines; no result buffer leaks, nothing is left open, no lock held, no
// host misuse; entities named nowhere are untouched; only trim functions
// erase, never invalid input, never a cutter, never without keeping the
// material that their rule keeps; the union's outlines cover its areas; the
// sort answers each polyline of its group; a trim answers what it leaves;
// a line piece leaves its cutters (keep-inside) or enters them
// (erase-inside) by no more than rounding; and qvl_trim_2/3/5/6 are run
// again in the other mode on the same drawing: each line's two parts add up
// to it. The union is judged too (qvl_union_checks.h, ExpectUnionJudged), by
// an independent measure: nothing lost or added, no area answered alone while
// it overlaps another, no answered polygons overlapping, each new outline the
// union of one group of overlapping areas, no sliver holes.
// And for the split (qvl_split_checks.h): the faces written for an area are
// a nested family (each an outer ring; the faces of islands and of loops
// hanging inside a face lie inside that face) whose outer members lie in the
// area and add up to it; no face is written twice or without an area.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "qvl_fuzz_support.h"
#include "qvl_split_checks.h"

namespace
{

using namespace qvlrobust;

constexpr int kMaxPolylines = 12;
const double kPercents[] = {0.0, 0.0, 1e-6, 25.0, 50.0, 50.0, 99.9999, 100.0,
                            100.0001, -5.0, 150.0, kNaN, kInf, -kInf, 1e300, -0.0};
const double kOffsets[] = {0.0, 0.0, 0.0, 1e6, 1e9, 1e12, 1e15, -1e15};
const double kScales[] = {1.0, 1.0, 1e-3, 1e4};
const double kBulges[] = {0.0, 0.0, 0.5, -1.0, 1.0, 1e-9, kNaN, 1e10};
const double kSpecial[] = {kNaN, kInf, -kInf, 1e15, -1e15, 1e150, 2e150, 1e-9,
                           5.0 + 1e-7, 5.0 - 1e-4, 1e300, std::numeric_limits<double>::max(),
                           std::numeric_limits<double>::denorm_min(), 0.0005, -0.0};

struct PolylineInput
{
    std::vector<std::array<double, 3>> vertices; // x, y, bulge
    bool closed = false;
    int groups = 0; // 0 first, 1 second, 2 both, 3 first as a derived class
    bool mapped = false;
    bool erased = false;
    bool twice = false;
    AcDbObjectId id;
};

double Coordinate(qvlfuzz::ByteReader& in, double scale, double offset)
{
    const uint8_t c = in.Byte();
    if (c < 240)
        return (c - 40) * 0.25 * scale + offset;
    if (c == 255)
        return in.Raw();
    return kSpecial[c - 240] + offset;
}

std::string Number(double v)
{
    if (std::isnan(v))
        return "\"nan\"";
    if (std::isinf(v))
        return v > 0 ? "\"inf\"" : "\"-inf\"";
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", v);
    std::string s = text;
    if (s.find_first_of(".eE") == std::string::npos)
        s += ".0";
    return s;
}

// The input as a file of the scriptable host.
std::string RunnerInput(const std::vector<PolylineInput>& polylines, const FunctionInfo& f, bool hasPercent,
                        double percent)
{
    std::ostringstream out;
    out << "{\"entities\": [";
    for (std::size_t i = 0; i < polylines.size(); ++i)
    {
        const PolylineInput& p = polylines[i];
        out << (i ? ",\n  " : "\n  ") << "{\"handle\": \"P" << i << "\", \"class\": \""
            << (p.groups == 3 ? "derived_polyline" : "polyline") << "\", \"closed\": " << (p.closed ? "true" : "false")
            << ", \"vertices\": [";
        for (std::size_t k = 0; k < p.vertices.size(); ++k)
            out << (k ? ", " : "") << "[" << Number(p.vertices[k][0]) << ", " << Number(p.vertices[k][1]) << ", "
                << Number(p.vertices[k][2]) << "]";
        out << "]";
        if (p.mapped)
            out << ", \"xdict\": {\"Orrin_Mapfile\": [\"m" << i << "\"]}";
        if (p.erased)
            out << ", \"erased\": true";
        out << "}";
    }
    auto group = [&](bool second) {
        std::ostringstream g;
        g << "[";
        bool first = true;
        for (std::size_t i = 0; i < polylines.size(); ++i)
        {
            const int gr = polylines[i].groups;
            if (second ? (gr == 1 || gr == 2) : (gr != 1))
                for (int t = polylines[i].twice ? 2 : 1; t > 0; --t)
                {
                    g << (first ? "" : ", ") << "{\"ent\": \"P" << i << "\"}";
                    first = false;
                }
        }
        g << "]";
        return g.str();
    };
    out << "],\n \"calls\": [{\"function\": \"" << Narrow(f.name) << "\", \"args\": [" << group(false);
    if (f.groups == 2)
        out << ", " << group(true);
    if (hasPercent)
        out << ", {\"real\": " << Number(percent) << "}";
    out << "]}]}";
    return out.str();
}

AcDbObjectId AddPolyline(const PolylineInput& p)
{
    AcDbPolyline* polyline = p.groups == 3 ? new AcDbQvlDerivedPolyline() : new AcDbPolyline();
    for (unsigned int i = 0; i < p.vertices.size(); ++i)
        polyline->addVertexAt(i, AcGePoint2d(p.vertices[i][0], p.vertices[i][1]), p.vertices[i][2]);
    polyline->setClosed(p.closed);
    polyline->setLayer((L"R" + std::to_wstring(++LayerCounter())).c_str());
    const AcDbObjectId id = qvlhost::AddEntity(polyline);
    if (p.mapped)
    {
        AcDbXrecord record;
        record.setData({L"map"});
        qvlhost::SetExtensionEntry(id, L"Orrin_Mapfile", record);
    }
    if (p.erased)
        EraseNow(id);
    return id;
}

// Runs the trim of the other mode on the same drawing, drawn again (the same
// handles), and checks that each line's parts add up between the two.
void RunCounterpartTrim(qvlhost::Module& module, const GroupCall& call, const FunctionInfo& other,
                        std::vector<PolylineInput>& polylines, const Snapshot& before)
{
    const Snapshot first = TakeSnapshot();
    const std::size_t firstMessages = qvlhost::MessageBoxes().size();
    qvlhost::ForgetDrawings();
    qvlhost::NewDrawing();
    qvlhost::ClearRecords();
    LayerCounter() = 0;
    GroupCall again = call;
    again.function = &other;
    again.groupA.clear();
    again.groupB.clear();
    for (PolylineInput& p : polylines)
    {
        p.id = AddPolyline(p);
        for (int t = p.twice ? 2 : 1; t > 0; --t)
        {
            if (p.groups != 1)
                again.groupA.push_back(p.id);
            if (p.groups == 1 || p.groups == 2)
                again.groupB.push_back(p.id);
        }
    }
    RunGroupCall(module, again, "fuzz input, the other trim");
    const Snapshot second = TakeSnapshot();
    const std::size_t secondMessages = qvlhost::MessageBoxes().size();
    // (The ids of `call` named the first drawing: judge by those of `again`,
    // which have the same handles.)
    if (call.function->keepInside)
        ExpectLinePartsAddUp(again, before, second, secondMessages, first, "fuzz input and the other trim");
    else
        ExpectLinePartsAddUp(again, before, first, firstMessages, second, "fuzz input and the other trim");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    qvlhost::Module& module = qvlfuzz::LoadedModule();
    qvlfuzz::NewInput();
    LayerCounter() = 0;

    qvlfuzz::ByteReader in(data, size);
    const FunctionInfo& f = *FunctionByCode(in.Byte() % 9);
    const uint8_t percentByte = in.Byte();
    const bool hasPercent = f.takesPercent && percentByte != 255;
    const double percent = percentByte < 16 ? kPercents[percentByte] : percentByte * 0.5;
    const double offset = kOffsets[in.Byte() % 8];
    const double scale = kScales[in.Byte() % 4];

    std::vector<PolylineInput> polylines;
    while (!in.empty() && polylines.size() < kMaxPolylines)
    {
        PolylineInput p;
        const uint8_t h = in.Byte();
        p.closed = h & 1;
        p.groups = (h >> 1) & 3;
        const bool bulges = h & 8;
        p.mapped = h & 16;
        p.erased = h & 32;
        p.twice = h & 64;
        for (int n = in.Byte() % 24; n > 0; --n)
        {
            const double x = Coordinate(in, scale, offset);
            const double y = Coordinate(in, scale, offset);
            p.vertices.push_back({x, y, bulges ? kBulges[in.Byte() % 8] : 0.0});
        }
        polylines.push_back(p);
    }

    GroupCall call;
    call.function = &f;
    call.hasPercent = hasPercent;
    call.percent = percent;
    for (PolylineInput& p : polylines)
    {
        p.id = AddPolyline(p);
        for (int t = p.twice ? 2 : 1; t > 0; --t)
        {
            if (p.groups != 1)
                call.groupA.push_back(p.id);
            if (f.groups == 2 && (p.groups == 1 || p.groups == 2))
                call.groupB.push_back(p.id);
        }
    }

    const std::string input = RunnerInput(polylines, f, hasPercent, percent);
    const Snapshot before = TakeSnapshot();
    const CallOutcome outcome = RunGroupCall(module, call, "fuzz input");
    if (f.family == Family::kUnion && !call.groupA.empty())
        ExpectUnionJudged(call, before, outcome.answer, "fuzz input");
    if (f.family == Family::kSplit)
        ExpectSplitFacesAddUp(call, before, "fuzz input");
    if (const FunctionInfo* other = TrimCounterpart(f))
        RunCounterpartTrim(module, call, *other, polylines, before);
    qvlfuzz::ExpectModuleStateSound("fuzz input");
    qvlfuzz::EndInput(input);
    return 0;
}

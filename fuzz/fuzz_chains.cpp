// Fuzz target: arbitrary argument chains through the loaded module's entry
// point, for every function code and for codes outside the table.
//
// Every input runs on a fresh copy of one drawing (AddDrawing below): sound
// areas, lines and cutters, invalid polylines (bow-tie, NaN, infinite, too
// few vertices, repeated vertices, spike), a derived polyline, a line, a
// circle, an erased polyline and one with an extension-dictionary entry.
//
// Input format (bytes front to back; a missing byte reads as 0):
//   byte 0      the function code: b % 14 gives 0..8 (the nine functions),
//               9 -> -1, 10 -> 9, 11 -> 1000, 12 -> -32768, 13 -> 32767.
//   then nodes, one per byte k, by k % 16:
//     0-2   "("                     3-5   ")"
//     6-9   the name of entity number (next byte % entity count) of the
//           drawing, in the order AddDrawing adds them (19 entities)
//     10    the name of object number (next byte % object count): every
//           object of the drawing in creation order, entities or not (block
//           table and records, dictionaries, ...)
//     11    a name that names nothing: next byte b < 128 picks
//           {0, -1, 999999, INT64_MAX, INT64_MIN}[b % 5], else the handle
//           1000 + b
//     12    the name of object (next byte % count) with another drawing's
//           number
//     13    a real: next byte b < 16 picks kReals[b], else (b - 128) * 0.75
//     14    a real of the next 8 bytes (little-endian IEEE double)
//     15    another node: next byte b < 11 picks a valued node of
//           kOtherTypes (short 42, long -70000, a string, nil, T, points,
//           a selection set, dotted-pair end, void, an angle); b >= 11 a
//           node without a value of type kBareTypes[b % 16]
// A chain without nodes is a call without arguments.
//
// Checks after each call (qvl_robust_checks.h): the entry point answers 0
// and nothing escapes it; an answer is set exactly when the host expects
// one and has the function's form; answered names are live polylines; no
// result buffer leaks; nothing is left open, no lock held, no host misuse;
// only a trim function erases, and only polylines named in the chain that it
// finds valid; nothing is changed in place.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "qvl_fuzz_support.h"

namespace
{

using namespace qvlrobust;

struct DrawingHandles
{
    std::vector<int64_t> entities; // in the order added
    std::vector<int64_t> objects;  // every object, in creation order
};

DrawingHandles AddDrawing()
{
    AddTagged(Square(0, 0, 10), true);
    AddTagged(Square(5, 5, 10), true);
    AddTagged({{-5, 3}, {25, 3}, {25, 12}}, false);
    AddTagged({{3, -20}, {7, -20}, {7, 30}, {3, 30}}, true);
    AddTagged(Square(-10, -10, 40), true);
    AddTagged(Square(12, -2, 2), true);
    AddTagged({{0, 0}, {10, 10}, {10, 0}, {0, 10}}, true);                   // bow-tie
    AddTagged({{0, 0}, {10, 0}, {kNaN, 5}, {10, 10}, {0, 10}}, true);       // not a number
    AddTagged({{-1, 1}, {kInf, 1}}, false);                                  // infinite
    AddTagged({{1, 1}, {9, 9}}, true);                                       // two vertices
    AddTagged({}, true);                                                     // none
    AddTagged({{1, 1}, {1, 1}, {8, 1}, {8, 8}, {1, 8}, {1, 8}}, true);       // repeated
    AddTagged({{0, 0}, {10, 0}, {10, 10}, {5, 10}, {5, 20}, {5, 10}}, true); // spike
    AddTagged({{2, -5}, {2, 15}}, false);
    AddTagged<AcDbQvlDerivedPolyline>(Square(2, 2, 4), true);
    auto* line = new AcDbLine(AcGePoint3d(0, 0, 0), AcGePoint3d(10, 10, 0));
    line->setLayer(L"Line");
    qvlhost::AddEntity(line);
    auto* circle = new AcDbCircle(AcGePoint3d(5, 5, 0), 4);
    circle->setLayer(L"Circle");
    qvlhost::AddEntity(circle);
    const AcDbObjectId erased = AddTagged(Square(1, 1, 3), true);
    EraseNow(erased);
    const AcDbObjectId mapped = AddTagged(Square(4, 4, 4), true);
    AcDbXrecord record;
    record.setData({L"map"});
    qvlhost::SetExtensionEntry(mapped, L"Orrin_Mapfile", record);

    DrawingHandles handles;
    for (const AcDbObjectId& id : qvlhost::Drawing()->qvlAllIds())
    {
        handles.objects.push_back(id.handle());
        if (AcDbEntity::cast(qvlhost::Drawing()->qvlPeek(id)))
            handles.entities.push_back(id.handle());
    }
    return handles;
}

const short kCodes[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, -1, 9, 1000, -32768, 32767};
const double kReals[] = {0.0,   -0.0, 25.0, 50.0, 100.0, 1e-6, -5.0, kNaN, kInf, -kInf,
                         std::numeric_limits<double>::max(), std::numeric_limits<double>::denorm_min(),
                         1e15,  -1e300, 99.999999, 100.000001};
const int kOtherTypes[] = {RTSHORT, RTLONG, RTSTR, RTNIL, RTT, RTPOINT, RT3DPOINT, RTPICKS, RTDOTE, RTVOID, RTANG};
const int kBareTypes[] = {RTNONE, RTORINT, RTDXF0, RTRESBUF, 0,     -1,    5011,   5012,
                          5013,   5015,    5022,   5024,     32767, -32768, RTENAME, RTSTR};
const int64_t kUnknown[] = {0, -1, 999999, std::numeric_limits<int64_t>::max(), std::numeric_limits<int64_t>::min()};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    qvlhost::Module& module = qvlfuzz::LoadedModule();
    qvlfuzz::NewInput();
    const DrawingHandles handles = AddDrawing();
    const int64_t serial = qvlhost::Drawing()->qvlSerial();

    qvlfuzz::ByteReader in(data, size);
    const short code = kCodes[in.Byte() % 14];
    Chain chain;
    std::set<int64_t> named;
    while (!in.empty())
    {
        const uint8_t k = in.Byte();
        switch (k % 16)
        {
        case 0:
        case 1:
        case 2:
            chain.Open();
            break;
        case 3:
        case 4:
        case 5:
            chain.Close();
            break;
        case 11:
        {
            const uint8_t b = in.Byte();
            chain.Name(b < 128 ? kUnknown[b % 5] : 1000 + b, serial);
            break;
        }
        case 12:
            chain.Name(handles.objects[in.Byte() % handles.objects.size()], serial + 1);
            break;
        case 13:
        {
            const uint8_t b = in.Byte();
            chain.Real(b < 16 ? kReals[b] : (b - 128) * 0.75);
            break;
        }
        case 14:
            chain.Real(in.Raw());
            break;
        case 15:
        {
            const uint8_t b = in.Byte();
            if (b < 11)
                chain.Other(kOtherTypes[b]);
            else
                chain.Bare(kBareTypes[b % 16]);
            break;
        }
        default:
        {
            const std::vector<int64_t>& from = k % 16 == 10 ? handles.objects : handles.entities;
            const int64_t handle = from[in.Byte() % from.size()];
            chain.Name(handle, serial);
            named.insert(handle);
            break;
        }
        }
    }

    const std::string label = "code " + std::to_string(code) + " (" + std::to_string(chain.size()) +
                              " nodes): " + chain.text(2000);
    const Snapshot before = TakeSnapshot();
    InvokeChecked(module, code, chain.get(), label);
    const FunctionInfo* f = FunctionByCode(code);
    ExpectEntitiesKept(
        before, TakeSnapshot(),
        [&](int64_t handle, const EntityState& was) { return f && named.count(handle) && TrimMayErase(*f, was); },
        label);
    qvlfuzz::ExpectModuleStateSound(label);
    qvlfuzz::EndInput(label);
    return 0;
}

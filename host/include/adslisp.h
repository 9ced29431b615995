// Stand-in host: the LISP interface (result buffers, function registration,
// arguments and answers, entity names).
#pragma once

#include <cstdint>

#include "acrx.h"

// Result codes of the LISP interface.
#define RTNORM 5100
#define RTERROR (-5001)
#define RTCAN (-5002)
#define RTREJ (-5003)
#define RTFAIL (-5004)

// Result-buffer type codes.
#define RTNONE 5000
#define RTREAL 5001
#define RTPOINT 5002
#define RTSHORT 5003
#define RTANG 5004
#define RTSTR 5005
#define RTENAME 5006
#define RTPICKS 5007
#define RTORINT 5008
#define RT3DPOINT 5009
#define RTLONG 5010
#define RTVOID 5014
#define RTLB 5016
#define RTLE 5017
#define RTDOTE 5018
#define RTNIL 5019
#define RTDXF0 5020
#define RTT 5021
#define RTRESBUF 5023

// An entity or selection-set name: two integers whose meaning is the host's.
typedef int64_t ads_name[2];
typedef double ads_real;
typedef double ads_point[3];

union ads_u_val
{
    ads_real rreal;
    ads_real rpoint[3];
    short rint;
    ACHAR* rstring;
    int64_t rlname[2];
    int32_t rlong;
};

struct resbuf
{
    resbuf* rbnext;
    short restype;
    ads_u_val resval;
};

// Builds a chain from (type, value) pairs ended by 0. Values by type:
// RTREAL/RTANG double; RTPOINT/RT3DPOINT const double*; RTSHORT int;
// RTLONG int32; RTSTR const ACHAR* (copied); RTENAME/RTPICKS const int64_t*;
// RTLB, RTLE, RTDOTE, RTNIL, RTT, RTVOID no value. Null on an unknown type.
// A null RTSTR value becomes an empty string.
resbuf* acutBuildList(int rtype, ...);
resbuf* acutNewRb(int rtype);
// Releases the whole chain, strings included; RTNORM. A node that the host
// did not hand out (or that was released already) stops the release with
// RTERROR and a host error.
int acutRelRb(resbuf* rb);

// RTNORM when registered (a name registered again, in any letter case, gets
// the new code); RTERROR for an empty name or when the host refuses it.
int acedDefun(const ACHAR* name, short funcCode);
int acedGetFunCode(); // RTERROR outside a LISP call
resbuf* acedGetArgs(); // a new copy of the call's arguments, owned by the caller; null outside a call
int acedRetList(const resbuf* rb); // the host copies the chain; LISP gets the list of its values
int acedRetNil();
int acedRetT();
int acedRetReal(ads_real value);

// Failure report of the LISP interface.
void acdbFail(const ACHAR* text);

class AcDbObjectId;
namespace Acad
{
enum ErrorStatus : int;
}
// An entity name holds the object's handle and the number of its database.
// acdbGetObjectId converts names of the working database only: eOk (also
// for an erased object), eWrongDatabase, eUnknownHandle; id is null unless
// eOk. acdbGetAdsName: eOk, eNullObjectId, ePermanentlyErased.
Acad::ErrorStatus acdbGetObjectId(AcDbObjectId& id, const ads_name name);
Acad::ErrorStatus acdbGetAdsName(ads_name name, AcDbObjectId id);

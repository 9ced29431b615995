// A fresh host for each test: a new empty working drawing, no records, no
// faults. After the test it checks that the host saw no misuse and that no
// object of the drawing was left open.
#pragma once

#include <gtest/gtest.h>

#include "qvl_host.h"

class HostTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        qvlhost::ClearFaults();
        qvlhost::ClearRecords();
        db = qvlhost::NewDrawing();
        resbufsBefore = qvlhost::LiveResbufCount();
    }

    void TearDown() override
    {
        qvlhost::ClearFaults();
        if (checkHostErrors)
        {
            EXPECT_TRUE(qvlhost::HostErrors().empty()) << "first: " << Narrow(qvlhost::HostErrors());
        }
        qvlhost::ClearRecords();
        if (qvlhost::Drawing())
        {
            EXPECT_EQ(qvlhost::Drawing()->qvlOpenCount(), 0);
        }
        EXPECT_EQ(qvlhost::LiveResbufCount(), resbufsBefore);
        EXPECT_EQ(qvlhost::DocLocksHeld(), 0);
    }

    static std::string Narrow(const std::vector<std::wstring>& texts)
    {
        std::string out;
        if (!texts.empty())
            for (wchar_t c : texts.front())
                out.push_back(c < 128 ? static_cast<char>(c) : '?');
        return out;
    }

    // A closed square polyline added to model space.
    AcDbObjectId AddSquare(double x = 0.0, double y = 0.0)
    {
        return qvlhost::AddEntity(
            qvlhost::MakePolyline({{x, y}, {x + 1, y}, {x + 1, y + 1}, {x, y + 1}}, true));
    }

    AcDbDatabase* db = nullptr;
    long resbufsBefore = 0;
    bool checkHostErrors = true; // tests that provoke misuse turn this off
};

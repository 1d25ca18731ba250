// The value a numeric RAW control takes: clamped into its range, then snapped to its nearest choice.
#include "session/admissiblevalue.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <cmath>

namespace
{

QJsonObject entry(const char* json)
{
    return QJsonDocument::fromJson(json).object();
}

struct ValueCase {
    const char* entry;
    double wanted;
    double admitted;
};

TEST(AdmissibleValue, ClampsThenSnaps)
{
    const ValueCase cases[] = {
        // No range and no choices: as asked.
        {"{}", 11200, 11200},
        {R"({"value": 5600, "readonly": false})", -3.5, -3.5},
        // The range alone.
        {R"({"min": 2000, "max": 10000})", 11200, 10000},
        {R"({"min": 2000, "max": 10000})", 1000, 2000},
        {R"({"min": 2000, "max": 10000})", 5600, 5600},
        {R"({"min": 2000})", 11200, 11200},
        {R"({"max": 10000})", 11200, 11200},
        // A bound that is not a number counts as 0.
        {R"({"min": "low", "max": 10})", -4, 0},
        // A reversed range is not applied.
        {R"({"min": 10000, "max": 2000})", 11200, 11200},
        {R"({"min": 10000, "max": 2000})", 5600, 5600},
        // A one-point range.
        {R"({"min": 3, "max": 3})", 8, 3},
        // Choices: the nearest, the earliest on a tie.
        {R"({"choices": [800, 1250]})", 1000, 800},
        {R"({"choices": [800, 1250]})", 1030, 1250},
        {R"({"choices": [800, 1200]})", 1000, 800},
        {R"({"choices": [1200, 800]})", 1000, 1200},
        {R"({"choices": [100, 200, 400, 800, 1600]})", 1599, 1600},
        {R"({"choices": [100, 200]})", -50, 100},
        {R"({"choices": []})", 1000, 1000},
        {R"({"choices": ["x", 500]})", 200, 0},
        // The clamp comes first: outside the range the choice nearest the bound wins.
        {R"({"min": 100, "max": 1000, "choices": [400, 900, 1600]})", 5000, 900},
        {R"({"min": 100, "max": 1000, "choices": [400, 900, 1600]})", 1300, 900},
        {R"({"min": 1000, "max": 100, "choices": [400, 900, 1600]})", 1300, 1600},
    };
    for (const ValueCase& c : cases)
        EXPECT_EQ(admissibleValue(entry(c.entry), c.wanted), c.admitted) << c.entry << " wanted " << c.wanted;
}

} // namespace

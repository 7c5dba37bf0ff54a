// Type codes and the CDR form of the structure, checked octet by octet where the encoding is
// fixed by the peer: kind, repository id, name and members of every type of CallCenter.idl.
#include "CallCenter.h"

#include <omniORB4/cdrStream.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// A type code as CDR in little-endian order: byte-order octet and its alignment, the kind,
// and for these kinds the encapsulation with its own length.
std::string encoding(CORBA::TypeCode_ptr typeCode)
{
    cdrEncapsulationStream stream(0, true);
    CORBA::TypeCode::marshalTypeCode(typeCode, stream);
    const auto *bytes = static_cast<const unsigned char *>(stream.bufPtr());
    std::string hex;
    char digits[3];
    for (CORBA::ULong i = 0; i < stream.bufSize(); ++i) {
        std::snprintf(digits, sizeof digits, "%02x", bytes[i]);
        hex += digits;
    }
    return hex;
}

// Equal but for the octets marked "xx": alignment octets inside an encapsulation, which a
// reader skips and omniORB does not clear.
bool sameOctets(const std::string &actual, const std::string &expected)
{
    if (actual.size() != expected.size())
        return false;
    for (std::size_t i = 0; i < actual.size(); ++i) {
        if (expected[i] != 'x' && expected[i] != actual[i])
            return false;
    }
    return true;
}

CORBA::ULong octets(const std::string &hex)
{
    return static_cast<CORBA::ULong>(hex.size() / 2);
}

CORBA::ULong encapsulationLength(const std::string &hex)
{
    CORBA::ULong value = 0;
    for (int i = 3; i >= 0; --i)
        value = value * 256 + std::stoul(hex.substr(16 + 2 * i, 2), nullptr, 16);
    return value;
}

TEST(CallCenterTypeCodes, EveryTypeCodeHasTheOctetCountsOfThePeer)
{
    struct Row
    {
        const char *name;
        CORBA::TypeCode_ptr typeCode;
        CORBA::ULong encapsulation;
        CORBA::ULong whole;
    };
    // The sequence's alias is ours; what a peer's sequence type code encodes is its content.
    CORBA::TypeCode_var sequence = _tc_ContainerItemSeq->content_type();
    const std::vector<Row> rows = {
        {"ContainerItemSeq", sequence, 68, 80},
        {"ServerDateTime", _tc_ServerDateTime, 168, 180},
        {"ServerType", _tc_ServerType, 76, 88},
        {"RuleActionType", _tc_RuleActionType, 110, 122},
        {"CallsDistributionType", _tc_CallsDistributionType, 94, 106},
        {"OperatorStatus", _tc_OperatorStatus, 114, 126},
        {"TranslateRuleCheckError", _tc_TranslateRuleCheckError, 196, 208},
        {"LogEventType", _tc_LogEventType, 295, 307},
        {"CallEventType", _tc_CallEventType, 785, 797},
        {"Base", _tc_Base, 33, 45},
        {"BaseEvents", _tc_BaseEvents, 43, 55},
        {"Environment", _tc_Environment, 44, 56},
        {"ContainerItem", _tc_ContainerItem, 50, 62},
        {"ContainerItemEvents", _tc_ContainerItemEvents, 60, 72},
        {"Container", _tc_Container, 42, 54},
        {"ContainerEvents", _tc_ContainerEvents, 52, 64},
        {"Database", _tc_Database, 41, 53},
        {"RuleAction", _tc_RuleAction, 43, 55},
        {"Rule", _tc_Rule, 33, 45},
        {"Rules", _tc_Rules, 34, 46},
        {"TranslateRule", _tc_TranslateRule, 50, 62},
        {"TranslateRules", _tc_TranslateRules, 51, 63},
        {"Operator", _tc_Operator, 41, 53},
        {"Operators", _tc_Operators, 42, 54},
        {"Line", _tc_Line, 33, 45},
        {"LineEvents", _tc_LineEvents, 43, 55},
        {"Lines", _tc_Lines, 34, 46},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const std::string hex = encoding(row.typeCode);
        EXPECT_EQ(octets(hex), row.whole);
        EXPECT_EQ(encapsulationLength(hex), row.encapsulation);
        if (row.typeCode->kind() != CORBA::tk_sequence) {
            EXPECT_EQ(std::string(row.typeCode->id()), "IDL:" + std::string(row.name) + ":1.0");
            EXPECT_EQ(std::string(row.typeCode->name()), row.name);
        }
    }
}

TEST(CallCenterTypeCodes, EncodingsMatchOctetForOctet)
{
    // Byte order 1 + 3 alignment octets, kind, encapsulation length, then the encapsulation:
    // byte order, the repository id and the name as counted, zero-terminated strings.
    EXPECT_PRED2(sameOctets, encoding(_tc_Base),
                 "01000000"
                 "0e000000"
                 "21000000"
                 "01xxxxxx"
                 "0d000000"
                 "49444c3a426173653a312e3000"
                 "xxxxxx"
                 "05000000"
                 "4261736500");
    CORBA::TypeCode_var sequence = _tc_ContainerItemSeq->content_type();
    EXPECT_PRED2(sameOctets, encoding(sequence),
                 "01000000"
                 "13000000"
                 "44000000"
                 "01xxxxxx"
                 "0e000000"
                 "32000000"
                 "01xxxxxx"
                 "16000000"
                 "49444c3a436f6e7461696e65724974656d3a312e3000"
                 "xxxx"
                 "0e000000"
                 "436f6e7461696e65724974656d00"
                 "xxxx"
                 "00000000");
}

TEST(CallCenterTypeCodes, MembersKeepTheirNamesOrderAndTypes)
{
    // The escaped enumerator travels as "Local".
    ASSERT_EQ(_tc_ServerType->member_count(), 2u);
    EXPECT_STREQ(_tc_ServerType->member_name(0), "Local");
    EXPECT_STREQ(_tc_ServerType->member_name(1), "Distributed");

    const char *const fields[] = {"Year", "Month", "Day", "Hour", "Minute", "Second", "MilliSecond"};
    ASSERT_EQ(_tc_ServerDateTime->member_count(), 7u);
    for (CORBA::ULong i = 0; i < 7; ++i) {
        EXPECT_STREQ(_tc_ServerDateTime->member_name(i), fields[i]);
        CORBA::TypeCode_var type = _tc_ServerDateTime->member_type(i);
        EXPECT_EQ(type->kind(), CORBA::tk_ushort);
    }

    struct Enumeration
    {
        CORBA::TypeCode_ptr typeCode;
        std::vector<const char *> members;
    };
    const std::vector<Enumeration> checked = {
        {_tc_LogEventType,
         {"LogHandset", "LogIncomingCall", "LogIncomingCallConnected", "LogOutgoingCall",
          "LogOutgoingCallConnected", "LogOutgoingCallBusy", "LogHoldCall", "LogTransferCall",
          "LogUnholdCall", "LogCallFinished", "LogTaskCreated"}},
        {_tc_TranslateRuleCheckError,
         {"NoError", "IncorrectChar", "IncorrectMulsCount", "IncorrectXMulsMix", "DifferentMulsCount",
          "DifferentXCount"}},
    };
    for (const Enumeration &e : checked) {
        SCOPED_TRACE(e.typeCode->name());
        ASSERT_EQ(e.typeCode->member_count(), e.members.size());
        for (CORBA::ULong i = 0; i < e.members.size(); ++i)
            EXPECT_STREQ(e.typeCode->member_name(i), e.members[i]);
    }
    // Telephony events in alphabetical order, then Digit and Digits, then the derived events.
    ASSERT_EQ(_tc_CallEventType->member_count(), 44u);
    EXPECT_STREQ(_tc_CallEventType->member_name(31), "Tone");
    EXPECT_STREQ(_tc_CallEventType->member_name(32), "Digit");
    EXPECT_STREQ(_tc_CallEventType->member_name(34), "Handset");
    EXPECT_STREQ(_tc_CallEventType->member_name(43), "CallFinished");
}

TEST(CallCenterTypeCodes, ServerDateTimeIsSevenUnsignedShortsInFieldOrder)
{
    cdrMemoryStream stream(0, true);
    const ServerDateTime time{0x0102, 0x0304, 0x0506, 0x0708, 0x090a, 0x0b0c, 0x0d0e};
    time >>= stream;
    ASSERT_EQ(stream.bufSize(), 14u);
    const auto *bytes = static_cast<const unsigned char *>(stream.bufPtr());
    // Little-endian on this host: low octet first.
    for (int field = 0; field < 7; ++field) {
        EXPECT_EQ(bytes[2 * field], 2 * field + 2);
        EXPECT_EQ(bytes[2 * field + 1], 2 * field + 1);
    }
}

} // namespace

#pragma once

#include "CallCenter.h"

// The objects of idl_test_server behind "EnvironmentInstance", as the server builds them and
// as a client finds them. Dropping them all at once is `objects = IdlTestObjects()`.
struct IdlTestObjects
{
    Environment_var environment;
    Database_var database;
    Lines_var lines;
    Line_var line;       // item 0 of lines
    Line_var secondLine; // item 1 of lines
    Operators_var operators;
    Operator_var anOperator; // item 0 of operators
    Rules_var rules;
    Rule_var rule;         // item 0 of rules
    RuleAction_var action; // item 0 of rule
    TranslateRules_var translateRules;
    TranslateRule_var translateRule; // item 0 of translateRules
};

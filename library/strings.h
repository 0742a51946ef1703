// Script functions on texts, URLs and string lists.
//
// Texts are 8-bit strings holding UTF-8; positions are 1-based byte positions. List
// parameters are the script's object references: `var` lists arrive as a reference to the
// script's variable, and only listCreate stores a new object in it (which the script then
// owns and frees).
#pragma once

#include <cstdint>
#include <string>

#include "toolkit/core/stringlist.h"

namespace velmora::library {

using toolkit::TStringList;

// Every occurrence of OldPattern, matched ignoring case (UTF-8 aware), replaced by
// NewPattern; matches are taken left to right and do not overlap. The text between the
// matches keeps its case. An empty pattern leaves S unchanged.
std::string strReplaceAll(const std::string& S, const std::string& OldPattern, const std::string& NewPattern);

// The bytes at positions StartPos..EndPos (those that lie inside Source), with every
// leading and trailing byte of code 32 or less removed.
std::string SubStr(const std::string& Source, std::int32_t StartPos, std::int32_t EndPos);

// Splits a URL into scheme, user, password, host, port and path. Not a full URL parser:
// it follows the rules scripts have always relied on (see strings.cpp).
void strParseURL(const std::string& URL, std::string& Proto, std::string& User, std::string& Pass,
                 std::string& Host, std::string& Port, std::string& Path);

// Percent-encoding that keeps only ASCII letters and digits; a blank becomes "+" when
// Pluses is true, else "%20".
std::string strUrlEncode(const std::string& DecodedStr, bool Pluses);

// Percent-decoding: "%" and two hexadecimal digits give a byte (anything else there gives
// the byte 0), "+" gives a blank.
std::string strUrlDecode(const std::string& EncodedStr);

// The text with every byte equal to ch removed.
std::string strStripChar(const std::string& text, char ch);

// Replaces the list's lines with the fields of delimited_text: every delimiter ends a field
// (so empty fields in between count), a trailing empty field does not. An empty text leaves
// the list as it was.
void lstParse(TStringList*& StrLst, const std::string& delimited_text, char delimiter);

// Path with the path delimiter appended unless it ends with one already ("/" or "\");
// an empty path stays empty.
std::string Backslash(const std::string& Path);

// Stores a new, empty list in Lst, which the script owns. The old reference is not freed.
void listCreate(TStringList*& Lst);

// Appends ToList's lines to FromList (the lines flow from the second list into the first).
// Does nothing when either list is nil.
void listAppend(TStringList*& FromList, TStringList*& ToList);

// Appends From's lines to ToLst.
void listCopy(TStringList*& From, TStringList*& ToLst);

// Reverses the order of the lines; objects are dropped. A sorted list keeps its order.
// Does nothing for nil.
void listReverse(TStringList*& Lst);

// Removes every line equal, ignoring case, to an earlier one; survivors keep their order
// and spelling, objects are dropped.
void listDelDuplicates(TStringList*& TheList);

// The functions with the declarations scripts see them by.
template <class Registrar>
void RegisterStringFunctions(Registrar& r) {
  r.Add("function strReplaceAll(const S, OldPattern, NewPattern: string): string;", &strReplaceAll);
  r.Add("Function SubStr(Const Source: String; Const StartPos : Integer; Const EndPos : Integer) : String;", &SubStr);
  r.Add("procedure strParseURL(const URL : String; var Proto, User, Pass, Host, Port, Path : String);", &strParseURL);
  r.Add("function strUrlEncode(const DecodedStr: String; Pluses: Boolean): String;", &strUrlEncode);
  r.Add("function strUrlDecode(const EncodedStr: String): String;", &strUrlDecode);
  r.Add("function strStripChar(text: string; ch: char): string;", &strStripChar);
  r.Add("procedure lstParse(var StrLst: TStringList; delimited_text: string; delimiter: Char);", &lstParse);
  r.Add("function Backslash(const Path : String) : String;", &Backslash);
  r.Add("procedure listCreate(var Lst : TStringList);", &listCreate);
  r.Add("procedure listAppend(var FromList, ToList : TStringList);", &listAppend);
  r.Add("procedure listCopy(var From, ToLst : TStringList)", &listCopy);
  r.Add("procedure listReverse(var Lst : TStringList);", &listReverse);
  r.Add("procedure listDelDuplicates(var TheList : TStringList);", &listDelDuplicates);
}

}  // namespace velmora::library

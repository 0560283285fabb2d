/*
 * Runs a fixed table of XML documents with known verdicts through XmlWellFormednessError and
 * aborts at the first one it gets wrong. An empty answer counts as well-formed and other text as
 * broken, so only the verdict is compared, not the reason given. The table holds documents of both
 * verdicts, so a checker with one answer for everything fails here.
 */
#include "fuzz/xml_checker_cases.h"

#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "fuzz/xml_well_formed.h"

namespace orvel::fuzzing {
namespace {

struct Case {
  // A plain literal converts only up to its first NUL, so a document that contains one needs the
  // sv suffix to keep its full length; without it the "\0" case would end inside the attribute
  // value and test a cut tag instead.
  std::string_view document;
  bool wellFormed;
};

using namespace std::string_view_literals;

const Case kCases[] = {
    // The declaration as the plug-in writes it, with the blank before "?>".
    {"<?xml version=\"1.0\" encoding=\"UTF-8\" ?><RegInfo></RegInfo>", true},
    {"<?xml version=\"1.0\" encoding=\"UTF-8\" ?><RegInfo><Item title=\"\xE5\xA7\x93\xE5\x90\x8D\" "
     "key=\"holderName\" value=\"a &amp; b &lt;c&gt; &quot;d&quot; &apos;e&apos; "
     "&#x4E2D;&#20013;\"/></RegInfo>",
     true},
    {"<a><b/>text<!-- note --><c x='1' y=\"2\">&amp;</c></a>\n", true},
    {"<RegInfo/>", true},
    // The failures a detail could bring into the document.
    {"<RegInfo><Item value=\"a\"b\"/></RegInfo>", false},
    {"<RegInfo><Item value=\"a<b\"/></RegInfo>", false},
    {"<RegInfo><Item value=\"a&b\"/></RegInfo>", false},
    {"<RegInfo><Item value=\"&nbsp;\"/></RegInfo>", false},
    {"<RegInfo><Item value=\"&#0;\"/></RegInfo>", false},
    {"<RegInfo><Item value=\"&#x110000;\"/></RegInfo>", false},
    {"<RegInfo><Item value=\"\x01\"/></RegInfo>", false},
    {"<RegInfo><Item value=\"\0\"/></RegInfo>"sv, false},
    {"<RegInfo><Item value=\"\xEF\xBF\xBE\"/></RegInfo>", false},  // U+FFFE
    {"<RegInfo><Item value=\"\xC3\"/></RegInfo>", false},          // cut UTF-8
    {"<RegInfo><Item value=\"\xC0\xAF\"/></RegInfo>", false},      // overlong
    {"<RegInfo><Item value=\"\xED\xA0\x80\"/></RegInfo>", false},  // surrogate
    // Structure.
    {"", false},
    {"<?xml version=\"1.0\" encoding=\"UTF-8\" ?>", false},
    {"<RegInfo>", false},
    {"<RegInfo></Reginfo>", false},
    {"<a></a><b></b>", false},
    {"<a x=\"1\" x=\"2\"/>", false},
    {"<a x=\"1\"y=\"2\"/>", false},
    {"<a>]]></a>", false},
    {"<a><!-- a -- b --></a>", false},
    {"<?xml version=\"2.0\"?><a/>", false},
    {"<!DOCTYPE a [<!ENTITY e \"x\">]><a>&e;</a>", false},
    {"<?xml version=\"1.0\" encoding=\"-x\"?><a/>", false},
    {"<1a/>", false},
};

}  // namespace

void VerifyXmlCheckerOrAbort() {
  for (const Case& c : kCases) {
    const bool judged = XmlWellFormednessError(c.document).empty();
    if (judged != c.wellFormed) {
      // The view promises no terminator, so the precision bounds the print; for the document with
      // an embedded NUL the output still stops at that byte.
      std::fprintf(stderr, "xml checker misjudges (expected %s): %.*s\n",
                   c.wellFormed ? "well-formed" : "broken", static_cast<int>(c.document.size()),
                   c.document.data());
      std::abort();
    }
  }
}

}  // namespace orvel::fuzzing

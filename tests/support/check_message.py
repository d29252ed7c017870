#!/usr/bin/python3
"""An independent reader for the messages the tests build and send.

Each file named on the command line holds one message as it would go over
the wire (CR LF line ends, no dot-stuffing). It is read by Python's email
package with policy.strict and checked against what every server and
reader must accept:

  - the parser and every header field parse without a defect;
  - lines end in CR LF, none longer than 998 octets (RFC 5322 section 2.1.1);
  - the header is ASCII unless the file name is preceded by --smtputf8
    (RFC 6532 allows UTF-8 there only when SMTPUTF8 carried the message);
  - the body is 7-bit, since nothing here is sent with 8BITMIME;
  - every encoded word is at most 75 characters (RFC 2047 section 2).

Prints one line "<file>: <fault>" per fault and exits 1 when there was any.
"""

import email
import email.errors
import email.policy
import re
import sys

ENCODED_WORD = re.compile(rb"=\?[^?\s]+\?[qQbB]\?[^?\s]*\?=")


def faults(data, smtputf8):
    found = []
    if data.replace(b"\r\n", b"").find(b"\r") >= 0 or data.replace(b"\r\n", b"").find(b"\n") >= 0:
        found.append("a line ends without CR LF")
    for number, line in enumerate(data.split(b"\r\n"), 1):
        if len(line) > 998:
            found.append("line %d is %d octets long" % (number, len(line)))
    head, separator, body = data.partition(b"\r\n\r\n")
    if not separator:
        found.append("no empty line ends the header")
    if not smtputf8 and any(b >= 0x80 for b in head):
        found.append("the header is not ASCII")
    if any(b >= 0x80 or b == 0 for b in body):
        found.append("the body is not 7-bit")
    for word in ENCODED_WORD.findall(data):
        if len(word) > 75:
            found.append("encoded word of %d characters: %s" % (len(word), word[:40]))
    try:
        if smtputf8:
            # RFC 6532: the header is UTF-8 text, read as such.
            message = email.message_from_string(
                data.decode("utf-8"), policy=email.policy.strict.clone(utf8=True))
        else:
            message = email.message_from_bytes(data, policy=email.policy.strict)
    except Exception as error:  # strict: the first defect raises
        found.append("parser: %s: %s" % (type(error).__name__, error))
        return found
    # Under SMTPUTF8 a local part beyond ASCII is what RFC 6532 allows.
    allowed = (email.errors.NonASCIILocalPartDefect,) if smtputf8 else ()
    for part in message.walk():
        for defect in part.defects:
            found.append("part %s: %s" % (part.get_content_type(), defect.__class__.__name__))
        for name, value in part.items():
            for defect in getattr(value, "defects", ()):
                if not isinstance(defect, allowed):
                    found.append("field %s: %s (%s)" % (name, defect.__class__.__name__, defect))
        if not part.is_multipart():
            try:
                part.get_content()
            except Exception as error:
                found.append("part %s content: %s" % (part.get_content_type(), error))
    return found


def main(arguments):
    failed = False
    smtputf8 = False
    for argument in arguments:
        if argument == "--smtputf8":
            smtputf8 = True
            continue
        with open(argument, "rb") as f:
            data = f.read()
        for fault in faults(data, smtputf8):
            print("%s: %s" % (argument, fault))
            failed = True
        smtputf8 = False
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))

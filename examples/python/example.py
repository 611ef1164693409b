#!/usr/bin/env python3
"""Signs in and runs both text operations through the zorapi package.

Usage: example.py USER PASSWORD TEXT [--library PATH] [--endpoint URL]

Prints the three results; exits with 1 when one of them is empty, with 3
when the library cannot be loaded.
"""

import argparse
import sys

from zorapi import LibraryNotFoundError, Zorapi


def main(argv=None):
    parser = argparse.ArgumentParser(description="Calls the zorapi library from Python.")
    parser.add_argument("user")
    parser.add_argument("password")
    parser.add_argument("text")
    parser.add_argument("--library", help="path of the library (default: ZORAPI_LIBRARY, the build tree, "
                                          "then the system's loader)")
    parser.add_argument("--endpoint", help="service endpoint (default: ZORAPI_ENDPOINT or the built-in one)")
    args = parser.parse_args(argv)

    try:
        api = Zorapi(args.library, endpoint=args.endpoint)
    except LibraryNotFoundError as e:
        print(f"example: {e}", file=sys.stderr)
        return 3
    session = api.login(args.user, args.password)
    identified = api.identify_synonyms(session, args.text, maxsyns=3)
    replaced = api.replace_everyones_favorites(session, args.text, maxsyns=3, quality=3)
    print("session:", session)
    print("identifySynonyms:", identified)
    print("replaceEveryonesFavorites:", replaced)
    if not (session and identified and replaced):
        print("a result is empty: the call failed or the service answered nothing", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())

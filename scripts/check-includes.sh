#!/usr/bin/env bash
# Checks that code includes the platform layer's areas (Implementation/Platform/<Area>/)
# only through what each area offers the others. From outside an area a file may include
#   - its public headers Platform*.h (Windows/PlatformWindows.h, Windows/PlatformGdi.h),
#   - its <Area>Hooks.h, the internals the area shares with the rest of the layer,
#   - the interface headers *Api.h of the stand-in device libraries;
# tests (file names with "Test", "Benchmark" or "Fuzzer", or files below a Testing folder)
# may also include Platform/Testing and the *TestSupport.h of any area. Inside an area
# anything of it may be included. Each offending include is listed; the exit code is 1
# when there is one.
#
# The same holds for the engine's built-in plug-ins (PlugIns/<Name>/): no other code
# includes a plug-in's files, but for the built-in factory that creates them and the
# helpers the plug-ins share (PlugIns/Shared/).
set -euo pipefail
cd "$(dirname "$0")/.."
exec python3 - "$@" <<'EOF'
import os
import re
import sys

PLATFORM = "Implementation/Platform"
PLUGINS = "Implementation/NGOrvane/NGOrvane/PlugIns"
# Where a quoted include is looked for after the including file's own folder (the
# include directories the CMake files set).
ROOTS = [PLATFORM, "Implementation/NGOrvane/NGOrvane/Core", PLUGINS, PLUGINS + "/Shared", "Implementation/Common/Xml",
         "Implementation/Platform/Resources/Compiler"]
SOURCES = (".cpp", ".cc", ".c", ".h", ".hpp")
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')


def resolve(including, name):
    for folder in [os.path.dirname(including)] + ROOTS:
        candidate = os.path.normpath(os.path.join(folder, name))
        if os.path.isfile(candidate):
            return candidate
    return None


def folder_below(path, base):
    """The first folder of path below base, or None when path is not below it."""
    relative = os.path.relpath(path, base)
    if relative.startswith(".."):
        return None
    parts = relative.split(os.sep)
    return parts[0] if len(parts) > 1 else None


def is_test(path):
    name = os.path.basename(path)
    return any(word in name for word in ("Test", "Benchmark", "Fuzzer")) or "Testing" in path.split(os.sep)[:-1]


def platform_allowed(including, area, header):
    name = os.path.basename(header)
    if re.fullmatch(r"Platform\w*\.h", name) or name == area + "Hooks.h" or re.fullmatch(r"\w+Api\.h", name):
        return True
    if is_test(including) and (area == "Testing" or name.endswith("TestSupport.h")):
        return True
    return False


# The one file outside the plug-ins that knows their classes.
FACTORY = "Implementation/NGOrvane/NGOrvane/Core/PlugInManager/CBuiltInClassFactory.cpp"


def plugin_allowed(including, plugin):
    return plugin == "Shared" or including == FACTORY or plugin == folder_below(including, PLUGINS)


def main():
    offending = []
    for folder, _, files in os.walk("Implementation"):
        for file in sorted(files):
            if not file.endswith(SOURCES):
                continue
            including = os.path.join(folder, file)
            with open(including, encoding="utf-8", errors="replace") as source:
                for number, line in enumerate(source, 1):
                    match = INCLUDE.match(line)
                    if not match:
                        continue
                    header = resolve(including, match.group(1))
                    if header is None:
                        continue  # generated, or not ours
                    where = f"{including}:{number}: {match.group(1)}"
                    area = folder_below(header, PLATFORM)
                    if area is not None and area != folder_below(including, PLATFORM):
                        if not platform_allowed(including, area, header):
                            offending.append(f"platform internals: {where}")
                    plugin = folder_below(header, PLUGINS)
                    if plugin is not None and not plugin_allowed(including, plugin):
                        offending.append(f"plug-in internals: {where}")
    for where in offending:
        print(where)
    if offending:
        print(f"{len(offending)} include(s) of another area's internal headers; include its "
              "Platform*.h or <Area>Hooks.h, or move what plug-ins share to PlugIns/Shared", file=sys.stderr)
        return 1
    return 0


sys.exit(main())
EOF

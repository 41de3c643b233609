/* Version blocks of the suite's programs and modules.
 *
 * A version block is an ELF note ("Lectavo", type 0x4C56) in the section
 * ".note.lectavo.version": four numbers {major, minor, build, revision}
 * followed by UTF-8 text lines "Key\tValue\n". Keys are those of a Windows
 * version resource ("FileVersion", "ProductVersion", "ProductName",
 * "CompanyName", "FileDescription", ...) plus "Translation" lines of the form
 * "0409 04b0" (language id and code page, hexadecimal), one per language.
 * plat::GetFileVersion reads it from the file without loading it.
 *
 * Use once per program or module, at file scope:
 *   LECTAVO_VERSION_BLOCK(1, 4, 1, 1,
 *       "FileVersion\t1, 4, 1, 1\n"
 *       "ProductName\tLectavo\n"
 *       "Translation\t0415 04e2\n")
 * Usable from C and C++. */
#ifndef LECTAVO_PLATFORM_VERSION_NOTE_H
#define LECTAVO_PLATFORM_VERSION_NOTE_H

#define LECTAVO_VERSION_NOTE_NAME "Lectavo"
#define LECTAVO_VERSION_NOTE_TYPE 0x4C56u
#define LECTAVO_VERSION_NOTE_SECTION ".note.lectavo.version"

#define LECTAVO_VERSION_TEXT_SIZE_(TEXT) ((sizeof(TEXT) + 3u) & ~3u)

#define LECTAVO_VERSION_BLOCK(MAJOR, MINOR, BUILD, REVISION, TEXT)                               \
  __attribute__((used, section(LECTAVO_VERSION_NOTE_SECTION), aligned(4))) static const struct { \
    unsigned int namesz, descsz, type;                                                           \
    char name[8];                                                                                \
    unsigned int fixed[4];                                                                       \
    char text[LECTAVO_VERSION_TEXT_SIZE_(TEXT)];                                                 \
  } lectavo_version_note_ = {8u,                                                                 \
                             16u + (unsigned int)LECTAVO_VERSION_TEXT_SIZE_(TEXT),               \
                             LECTAVO_VERSION_NOTE_TYPE,                                          \
                             LECTAVO_VERSION_NOTE_NAME,                                          \
                             {(MAJOR), (MINOR), (BUILD), (REVISION)},                            \
                             TEXT}

#endif

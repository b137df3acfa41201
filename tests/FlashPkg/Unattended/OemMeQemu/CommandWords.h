/** @file
  The words of the command line the shell hands a test application (its
  load options), one after another.
**/
#ifndef TESTS_OEM_ME_QEMU_COMMAND_WORDS_H_
#define TESTS_OEM_ME_QEMU_COMMAND_WORDS_H_

#include <Uefi.h>

struct COMMAND_WORDS {
  CONST CHAR16 *Text; ///< the load options, or NULL
  UINTN Chars;        ///< units in Text
  UINTN Index;        ///< where the next search starts
};

/**
  The next space-separated word.

  @param[in, out]  Words  The command line and the search position.
  @param[out]      Word   Start of the word.

  @return Its length in characters; 0 when there is none left.
**/
inline UINTN NextCommandWord(COMMAND_WORDS *Words, CONST CHAR16 **Word) {
  CONST CHAR16 *Text = Words->Text;
  UINTN &Index = Words->Index;
  while (Text != NULL && Index < Words->Chars && Text[Index] == u' ') {
    Index++;
  }
  UINTN Start = Index;
  while (Text != NULL && Index < Words->Chars && Text[Index] != 0 && Text[Index] != u' ') {
    Index++;
  }
  *Word = Text != NULL ? &Text[Start] : NULL;
  return Index - Start;
}

#endif

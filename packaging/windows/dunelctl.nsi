; Installer of dunelctl for 64-bit Windows (NSIS 3): dunelctl.exe and its README into
; Program Files\Dunel Desk, that folder on the machine's PATH, and an uninstaller that removes
; the files, its registry keys and the PATH entry again.
;
;   makensis -DVERSION=1.3.0 -DDUNELCTL=dunelctl.exe -DREADME=dunelctl.md -DOUTFILE=setup.exe \
;            dunelctl.nsi
; Silent: setup.exe /S, "Program Files\Dunel Desk\uninstall.exe" /S.

; A 64-bit installer for a 64-bit program (and Wine without its 32-bit half runs it).
Target amd64-unicode
!include "WinMessages.nsh"
!ifndef VERSION
  !error "define VERSION"
!endif
!ifndef DUNELCTL
  !error "define DUNELCTL (the dunelctl.exe to install)"
!endif
!ifndef README
  !error "define README (the dunelctl manual, installed as README.md)"
!endif
!ifndef OUTFILE
  !define OUTFILE "dunelctl-${VERSION}-setup.exe"
!endif

!define PRODUCT "Dunel Desk"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\DunelDesk.dunelctl"
!define ENVIRONMENT_KEY "SYSTEM\CurrentControlSet\Control\Session Manager\Environment"
; The longest PATH this script handles whole: NSIS cuts strings at NSIS_MAX_STRLEN - 1.
!define /math PATH_ROOM ${NSIS_MAX_STRLEN} - 2

Name "${PRODUCT} dunelctl ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\${PRODUCT}"
RequestExecutionLevel admin
SetCompressor /SOLID lzma
ShowInstDetails show
ShowUninstDetails show

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

; --- PATH helpers -----------------------------------------------------------------------------
; The machine's Path is a list separated by ";". An entry is compared whole and without regard
; to case, as Windows does; a trailing backslash does not make it another entry.

Var PathValue
Var Entry
Var Rest
Var Result
Var Length
Var Char

; Cuts the first entry of $Rest into $Entry (without its ";").
!macro NextEntry un
Function ${un}NextEntry
  StrCpy $Entry ""
  StrLen $Length $Rest
  StrCpy $R9 0
  next_loop:
    IntCmp $R9 $Length next_end
    StrCpy $Char $Rest 1 $R9
    StrCmp $Char ";" next_cut
    IntOp $R9 $R9 + 1
    Goto next_loop
  next_cut:
    StrCpy $Entry $Rest $R9
    IntOp $R9 $R9 + 1
    StrCpy $Rest $Rest "" $R9
    Return
  next_end:
    StrCpy $Entry $Rest
    StrCpy $Rest ""
FunctionEnd
!macroend
!insertmacro NextEntry ""
!insertmacro NextEntry "un."

; Pops the directory; pushes 1 when it is an entry of $PathValue, else 0.
Function PathHasEntry
  Exch $R0
  Push $R1
  StrCpy $Rest $PathValue
  StrCpy $Result 0
  has_loop:
    StrCmp $Rest "" has_done
    Call NextEntry
    StrCpy $R1 $Entry
    StrCmp $R1 $R0 has_found
    StrCmp $R1 "$R0\" has_found
    Goto has_loop
  has_found:
    StrCpy $Result 1
  has_done:
  Pop $R1
  Pop $R0
  Push $Result
FunctionEnd

; Sets $PathValue to the machine's PATH and $Result to 1; $Result 0 when it cannot be read
; whole (missing, of another type, or as long as NSIS's strings, when it may have been cut):
; writing such a value back would cut or wipe the user's PATH, so it is then left alone.
!macro READ_MACHINE_PATH un
Function ${un}ReadMachinePath
  StrCpy $Result 0
  ClearErrors
  ReadRegStr $PathValue HKLM "${ENVIRONMENT_KEY}" "Path"
  IfErrors read_failed
  StrLen $0 $PathValue
  IntCmp $0 ${PATH_ROOM} read_failed 0 read_failed
  StrCpy $Result 1
  Return
  read_failed:
    MessageBox MB_ICONEXCLAMATION "The machine's PATH cannot be read whole; it is left as it is." /SD IDOK
FunctionEnd
!macroend
!insertmacro READ_MACHINE_PATH ""
!insertmacro READ_MACHINE_PATH "un."

Function AddToPath
  Call ReadMachinePath
  StrCmp $Result 1 0 add_done
  Push $INSTDIR
  Call PathHasEntry
  Pop $0
  StrCmp $0 1 add_done
  ; The value with the install folder after it must fit NSIS's strings, or it would be cut.
  StrLen $0 $PathValue
  StrLen $1 $INSTDIR
  IntOp $0 $0 + $1
  IntCmp $0 ${PATH_ROOM} add_too_long add_fits add_too_long
  add_too_long:
    MessageBox MB_ICONEXCLAMATION "The PATH is too long to add $INSTDIR to it safely; it is left as it is. Add the folder by hand to run dunelctl by its name." /SD IDOK
    Goto add_done
  add_fits:
  StrCmp $PathValue "" 0 +3
    StrCpy $PathValue $INSTDIR
    Goto add_write
  StrCpy $0 $PathValue 1 -1
  StrCmp $0 ";" 0 +3
    StrCpy $PathValue "$PathValue$INSTDIR"
    Goto add_write
  StrCpy $PathValue "$PathValue;$INSTDIR"
  add_write:
    WriteRegExpandStr HKLM "${ENVIRONMENT_KEY}" "Path" $PathValue
    ; Running programs (Explorer) pick the new PATH up.
    SendMessage ${HWND_BROADCAST} ${WM_WININICHANGE} 0 "STR:Environment" /TIMEOUT=2000
  add_done:
FunctionEnd

; Writes the Path again without any entry that is the install folder.
Function un.RemoveFromPath
  Call un.ReadMachinePath
  StrCmp $Result 1 0 remove_done
  StrCpy $Rest $PathValue
  StrCpy $1 ""
  remove_loop:
    StrCmp $Rest "" remove_write
    Call un.NextEntry
    StrCmp $Entry $INSTDIR remove_loop
    StrCmp $Entry "$INSTDIR\" remove_loop
    StrCmp $Entry "" remove_loop
    StrCmp $1 "" 0 +3
      StrCpy $1 $Entry
      Goto remove_loop
    StrCpy $1 "$1;$Entry"
    Goto remove_loop
  remove_write:
    StrCmp $1 $PathValue remove_done
    WriteRegExpandStr HKLM "${ENVIRONMENT_KEY}" "Path" $1
    SendMessage ${HWND_BROADCAST} ${WM_WININICHANGE} 0 "STR:Environment" /TIMEOUT=2000
  remove_done:
FunctionEnd

; --- install ----------------------------------------------------------------------------------

Function .onInit
  SetRegView 64
FunctionEnd

Section "dunelctl"
  SetOutPath $INSTDIR
  File "/oname=dunelctl.exe" "${DUNELCTL}"
  File "/oname=README.md" "${README}"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT} dunelctl"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PRODUCT}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1

  Call AddToPath
SectionEnd

; --- uninstall --------------------------------------------------------------------------------

Function un.onInit
  SetRegView 64
FunctionEnd

Section "Uninstall"
  Call un.RemoveFromPath
  Delete "$INSTDIR\dunelctl.exe"
  Delete "$INSTDIR\README.md"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd

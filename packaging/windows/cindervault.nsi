; The Cindervault installer for Windows: the 64- and 32-bit plug-ins, each
; format a component of its own, into the folders hosts search. On 32-bit
; Windows only the 32-bit files are offered and installed.
;   makensis -DVERSION=<text> -DNUMERIC_VERSION=<a.b.c.d> -DFILES=<folder by format>
;            -DDOCS=<README.txt, LICENSE.txt> -DOUTFILE=<setup.exe>
;            -DKIB64_VST3=<n> -DKIB64_CLAP=<n> -DKIB64_VST2=<n> cindervault.nsi
; (the KIB64_ sizes: the 64-bit file of each component, in KiB rounded up,
; which 32-bit Windows does not get: its components' sizes leave them out).
; Silent: setup.exe /S [/VST2DIR64=<folder>] [/VST2DIR32=<folder>]; uninstall.exe /S.
; The same inputs give the same bytes: no file times are stored (SetDateSave).

Unicode true
SetCompressor /SOLID lzma
SetDateSave off
RequestExecutionLevel admin
ManifestSupportedOS all

!include MUI2.nsh
!include LogicLib.nsh
!include x64.nsh
!include FileFunc.nsh
!include Sections.nsh

!define PRODUCT "Cindervault"
!define PUBLISHER "brackenfold"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Cindervault"
!define VST3_BUNDLE "$COMMONFILES64\VST3\Cindervault.vst3"

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
BrandingText "${PRODUCT} ${VERSION}"
InstallDir "$PROGRAMFILES64\${PRODUCT}"

VIProductVersion "${NUMERIC_VERSION}"
VIFileVersion "${NUMERIC_VERSION}"
VIAddVersionKey /LANG=0 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=0 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=0 "FileDescription" "${PRODUCT} ${VERSION} setup"
VIAddVersionKey /LANG=0 "LegalCopyright" "Copyright (c) 2026 ${PUBLISHER}, MIT License"

Var Vst2Dir64
Var Vst2Dir32

; Takes a size (KiB) off a component's (the 64-bit file that 32-bit Windows does not get).
!macro LeaveOutSize section kib
    SectionGetSize ${section} $1
    IntOp $1 $1 - ${kib}
    SectionSetSize ${section} $1
!macroend

; Adds a component's size (KiB) to $0 if it was chosen.
!macro AddSizeIfSelected section
    ${If} ${SectionIsSelected} ${section}
        SectionGetSize ${section} $1
        IntOp $0 $0 + $1
    ${EndIf}
!macroend

!define MUI_ABORTWARNING
!define MUI_COMPONENTSPAGE_SMALLDESC
!insertmacro MUI_PAGE_LICENSE "${DOCS}/LICENSE.txt"
!insertmacro MUI_PAGE_COMPONENTS
; Where the README, the licence and the uninstaller go.
!define MUI_DIRECTORYPAGE_TEXT_TOP "Setup puts the README, the licence and the uninstaller into the following folder; the plug-ins go into the folders hosts search."
!insertmacro MUI_PAGE_DIRECTORY
; The VST 2.4 folders, one a bitness: hosts have no common one.
!define MUI_PAGE_CUSTOMFUNCTION_PRE SkipVst2Dir64
!define MUI_PAGE_HEADER_TEXT "64-bit VST 2.4 Plug-in Folder"
!define MUI_PAGE_HEADER_SUBTEXT "Choose where your 64-bit hosts look for VST 2.4 plug-ins."
!define MUI_DIRECTORYPAGE_VARIABLE $Vst2Dir64
!define MUI_DIRECTORYPAGE_TEXT_TOP "The 64-bit VST 2.4 plug-in (Cindervault64.dll) goes into the folder your 64-bit hosts search for VST plug-ins."
!define MUI_DIRECTORYPAGE_TEXT_DESTINATION "64-bit VST plug-in folder"
!insertmacro MUI_PAGE_DIRECTORY
!define MUI_PAGE_CUSTOMFUNCTION_PRE SkipVst2Dir32
!define MUI_PAGE_HEADER_TEXT "32-bit VST 2.4 Plug-in Folder"
!define MUI_PAGE_HEADER_SUBTEXT "Choose where your 32-bit hosts look for VST 2.4 plug-ins."
!define MUI_DIRECTORYPAGE_VARIABLE $Vst2Dir32
!define MUI_DIRECTORYPAGE_TEXT_TOP "The 32-bit VST 2.4 plug-in (Cindervault32.dll) goes into the folder your 32-bit hosts search for VST plug-ins."
!define MUI_DIRECTORYPAGE_TEXT_DESTINATION "32-bit VST plug-in folder"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

; An older (or the same) version installed before is removed first, with its
; own uninstaller, so that nothing of it is left beside the new files.
Section "-RemovePrevious"
    ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "InstallLocation"
    ${If} $0 != ""
    ${AndIf} ${FileExists} "$0\uninstall.exe"
        ExecWait '"$0\uninstall.exe" /S _?=$0'
        Delete "$0\uninstall.exe"
        RMDir "$0"
    ${EndIf}
SectionEnd

Section "VST 3" SecVst3
    ${If} ${RunningX64}
        SetOutPath "${VST3_BUNDLE}\Contents\x86_64-win"
        File "${FILES}/VST3/Cindervault.vst3/Contents/x86_64-win/Cindervault.vst3"
    ${EndIf}
    SetOutPath "${VST3_BUNDLE}\Contents\x86-win"
    File "${FILES}/VST3/Cindervault.vst3/Contents/x86-win/Cindervault.vst3"
    SetOutPath "${VST3_BUNDLE}\Contents\Resources"
    File "${FILES}/VST3/Cindervault.vst3/Contents/Resources/moduleinfo.json"
SectionEnd

Section "CLAP" SecClap
    ${If} ${RunningX64}
        SetOutPath "$COMMONFILES64\CLAP"
        File "${FILES}/CLAP/64-bit/Cindervault.clap"
    ${EndIf}
    SetOutPath "$COMMONFILES32\CLAP"
    File "${FILES}/CLAP/32-bit/Cindervault.clap"
SectionEnd

Section "VST 2.4" SecVst2
    ${If} ${RunningX64}
        SetOutPath "$Vst2Dir64"
        File "${FILES}/VST2/64-bit/Cindervault64.dll"
        WriteRegStr HKLM "${UNINSTALL_KEY}" "Vst2Dir64" "$Vst2Dir64"
    ${EndIf}
    SetOutPath "$Vst2Dir32"
    File "${FILES}/VST2/32-bit/Cindervault32.dll"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "Vst2Dir32" "$Vst2Dir32"
SectionEnd

Section "README and licence" SecDocs
    SetOutPath "$INSTDIR"
    File "${DOCS}/README.txt"
    File "${DOCS}/LICENSE.txt"
SectionEnd

; The uninstaller, registered among the installed programs.
Section "-Register"
    SetOutPath "$INSTDIR"
    WriteUninstaller "$INSTDIR\uninstall.exe"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\uninstall.exe"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
    WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
    StrCpy $0 0
    !insertmacro AddSizeIfSelected ${SecVst3}
    !insertmacro AddSizeIfSelected ${SecClap}
    !insertmacro AddSizeIfSelected ${SecVst2}
    !insertmacro AddSizeIfSelected ${SecDocs}
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

!insertmacro MUI_FUNCTION_DESCRIPTION_BEGIN
    !insertmacro MUI_DESCRIPTION_TEXT ${SecVst3} "The VST 3 bundle, for 64- and 32-bit hosts, into the common VST3 folder."
    !insertmacro MUI_DESCRIPTION_TEXT ${SecClap} "The CLAP plug-in into the common CLAP folders (64-bit and 32-bit)."
    !insertmacro MUI_DESCRIPTION_TEXT ${SecVst2} "The VST 2.4 plug-ins (Cindervault64.dll, Cindervault32.dll) into folders you choose."
    !insertmacro MUI_DESCRIPTION_TEXT ${SecDocs} "The README and the licence."
!insertmacro MUI_FUNCTION_DESCRIPTION_END

Function .onInit
    ${If} ${RunningX64}
        SetRegView 64
        StrCpy $Vst2Dir64 "$PROGRAMFILES64\VstPlugins"
        ReadRegStr $0 HKLM "Software\VST" "VSTPluginsPath"
        ${If} $0 != ""
            StrCpy $Vst2Dir64 $0
        ${EndIf}
        SetRegView 32
    ${EndIf}
    StrCpy $Vst2Dir32 "$PROGRAMFILES32\VstPlugins"
    ReadRegStr $0 HKLM "Software\VST" "VSTPluginsPath"
    ${If} $0 != ""
        StrCpy $Vst2Dir32 $0
    ${EndIf}
    ${If} ${RunningX64}
        SetRegView 64
    ${Else}
        SectionSetText ${SecVst3} "VST 3 (32-bit)"
        SectionSetText ${SecClap} "CLAP (32-bit)"
        SectionSetText ${SecVst2} "VST 2.4 (32-bit)"
        !insertmacro LeaveOutSize ${SecVst3} ${KIB64_VST3}
        !insertmacro LeaveOutSize ${SecClap} ${KIB64_CLAP}
        !insertmacro LeaveOutSize ${SecVst2} ${KIB64_VST2}
    ${EndIf}
    ; The folders of an earlier installation, then those given on the command line.
    ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "InstallLocation"
    ${If} $0 != ""
        StrCpy $INSTDIR $0
    ${EndIf}
    ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "Vst2Dir64"
    ${If} $0 != ""
        StrCpy $Vst2Dir64 $0
    ${EndIf}
    ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "Vst2Dir32"
    ${If} $0 != ""
        StrCpy $Vst2Dir32 $0
    ${EndIf}
    ${GetParameters} $R0
    ClearErrors
    ${GetOptions} $R0 "/VST2DIR64=" $R1
    ${IfNot} ${Errors}
        StrCpy $Vst2Dir64 $R1
    ${EndIf}
    ClearErrors
    ${GetOptions} $R0 "/VST2DIR32=" $R1
    ${IfNot} ${Errors}
        StrCpy $Vst2Dir32 $R1
    ${EndIf}
FunctionEnd

Function SkipVst2Dir64
    ${IfNot} ${SectionIsSelected} ${SecVst2}
    ${OrIfNot} ${RunningX64}
        Abort
    ${EndIf}
FunctionEnd

Function SkipVst2Dir32
    ${IfNot} ${SectionIsSelected} ${SecVst2}
        Abort
    ${EndIf}
FunctionEnd

; Every file the installer may have put down, and the folders of our own; the
; common plug-in folders stay, as other plug-ins live there too.
Section "Uninstall"
    ${If} ${RunningX64}
        SetRegView 64
    ${EndIf}
    ReadRegStr $Vst2Dir64 HKLM "${UNINSTALL_KEY}" "Vst2Dir64"
    ReadRegStr $Vst2Dir32 HKLM "${UNINSTALL_KEY}" "Vst2Dir32"
    Delete "${VST3_BUNDLE}\Contents\x86_64-win\Cindervault.vst3"
    Delete "${VST3_BUNDLE}\Contents\x86-win\Cindervault.vst3"
    Delete "${VST3_BUNDLE}\Contents\Resources\moduleinfo.json"
    RMDir "${VST3_BUNDLE}\Contents\x86_64-win"
    RMDir "${VST3_BUNDLE}\Contents\x86-win"
    RMDir "${VST3_BUNDLE}\Contents\Resources"
    RMDir "${VST3_BUNDLE}\Contents"
    RMDir "${VST3_BUNDLE}"
    Delete "$COMMONFILES64\CLAP\Cindervault.clap"
    Delete "$COMMONFILES32\CLAP\Cindervault.clap"
    ${If} $Vst2Dir64 != ""
        Delete "$Vst2Dir64\Cindervault64.dll"
    ${EndIf}
    ${If} $Vst2Dir32 != ""
        Delete "$Vst2Dir32\Cindervault32.dll"
    ${EndIf}
    Delete "$INSTDIR\README.txt"
    Delete "$INSTDIR\LICENSE.txt"
    Delete "$INSTDIR\uninstall.exe"
    RMDir "$INSTDIR"
    DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd

@echo off
rem Puts back the orvel.dll that install.cmd replaced last (orvel.dll.previous, checked against the digest
rem kept with it), the same way install.cmd puts a new one in place:
rem
rem   tools\rollback.cmd "<plug-in folder>"
rem
rem Run again once the kept copy is in place, it only deletes the old copies that can go. To undo a
rem rollback, run the newer release's install.cmd.
rem
rem Exit status as install.cmd's: 0 done; 1 failed, nothing changed (also when there is no kept copy);
rem 2 done, but an old copy is still loaded and goes after the agent's restart.
rem
rem install.cmd runs in a cmd.exe of its own: after "call", Wine's cmd loses the status a script exits with.
cmd /c ""%~dp0install.cmd" /rollback "%~1""
exit /b %errorlevel%

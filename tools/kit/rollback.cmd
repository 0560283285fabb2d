@echo off
rem Puts back the orvel.dll that install.cmd replaced last (orvel.dll.previous, checked against the digest
rem kept with it); the one it replaces becomes orvel.dll.previous in turn:
rem
rem   tools\rollback.cmd "<plug-in folder>"
rem
rem Exit status as install.cmd's: 0 done; 1 failed, nothing changed (also when there is no kept copy);
rem 2 done, but an old copy is still loaded and goes after the agent's restart.
call "%~dp0install.cmd" /rollback %1
exit /b %errorlevel%

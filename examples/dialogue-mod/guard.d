// Additions to the guard of the game.
APPEND GUARD
  IF ~~ THEN BEGIN rumours
    SAY @3
    IF ~~ THEN REPLY @2 EXTERN PRIEST greet
    IF ~~ THEN REPLY #5 EXIT
  END
END

EXTEND_BOTTOM GUARD 0
  + ~Global("Blessed","GLOBAL",0)~ + @4 GOTO rumours
END

INTERJECT_COPY_TRANS GUARD 1 PriestOnSwords
  == PRIEST ~A fine blade, blessed by the temple.~
END

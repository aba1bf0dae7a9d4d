// The temple priest: a new dialogue, its texts from priest.tra.
BEGIN ~PRIEST~

IF ~NumTimesTalkedTo(0)~ THEN BEGIN greet
  SAY @1
  IF ~~ THEN REPLY @2 GOTO blessing
  IF ~~ THEN REPLY #5 EXIT
END

IF ~~ THEN BEGIN blessing
  SAY @3
  IF ~~ THEN DO ~SetGlobal("Blessed","GLOBAL",1)~ EXIT
END

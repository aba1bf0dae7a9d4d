// The temple priest: a new dialogue, and a chain with the guard of the game.
BEGIN ~PRIEST~

IF ~NumTimesTalkedTo(0)~ THEN BEGIN greet
  SAY @1
  IF ~~ THEN REPLY @2 GOTO blessing
  IF ~~ THEN REPLY ~Farewell.~ EXIT
END

IF ~~ THEN BEGIN blessing
  SAY ~May the light guide you.~ = ~Go now, in peace.~
  IF ~~ THEN DO ~SetGlobal("Blessed","GLOBAL",1)~ EXIT
END

CHAIN IF ~Global("Blessed","GLOBAL",1)~ THEN PRIEST again
  ~You return, friend.~
  == GUARD ~The priest speaks the truth.~
  = ~May the light guide you.~
END PRIEST greet

BEGIN ~PRIEST~

IF ~NumTimesTalkedTo(0)
~ THEN BEGIN 0 // from: GUARD:4.0 GUARD:3.0
  SAY #6 /* ~Welcome to the temple of the light.~ */
  IF ~~ THEN REPLY #7 /* ~Tell me of the light.~ */ GOTO 1
  IF ~~ THEN REPLY #5 /* ~Farewell.~ */ EXIT
END

IF ~~ THEN BEGIN 1 // from: 0.0
  SAY #10 /* ~May the light guide you.~ */
  IF ~~ THEN GOTO 2
END

IF ~~ THEN BEGIN 2 // from: 1.0
  SAY #11 /* ~Go now, in peace.~ */
  IF ~~ THEN DO ~SetGlobal("Blessed","GLOBAL",1)
~ EXIT
END

IF ~Global("Blessed","GLOBAL",1)
~ THEN BEGIN 3 // from:
  SAY #12 /* ~You return, friend.~ */
  IF ~~ THEN EXTERN ~GUARD~ 2
END

IF ~~ THEN BEGIN 4 // from: GUARD:1.1
  SAY #13 /* ~A fine blade, blessed by the temple.~ */
  IF ~~ THEN REPLY #5 /* ~Farewell.~ */ EXIT
END

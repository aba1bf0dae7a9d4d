// The smith. Compiled with EVALUATE_BUFFER: %smithy_price% is the price of
// the sharpened long sword when the component is installed; the sale keeps
// it in a global.
BEGIN ~SMITH~

IF ~NumTimesTalkedTo(0)~ THEN BEGIN greet
  SAY @1
  IF ~!PartyHasItem("SW1H01")~ THEN REPLY @2
    DO ~SetGlobal("SmithyPrice","GLOBAL",%smithy_price%)
GiveItemCreate("SW1H01",Player1,0,0,0)~ GOTO sold
  IF ~~ THEN REPLY @3 EXIT
END

IF ~~ THEN BEGIN sold
  SAY @4
  IF ~~ THEN EXIT
END

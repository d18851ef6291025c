program Demo;

uses
  Forms,
  a in 'a.pas' {Form1},
  B in 'b.pas',
  C in 'sub/c.pas',
  Here in 'here.pas',
  Dup in 'A.PAS',
  Up in 'UNIT4.PAS',
  Half in 'half.pas,
  A2 in 'x.pas', B2 in 'B.pas';
//  Old in 'old.pas',
  X := '';
{$R *.res}
begin
  Application.Title := 'Demo App';
end.
